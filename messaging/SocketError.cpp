/*
 * Turns socket failures into exceptions that carry Winsock-style codes. fromErrno() maps system
 * errno values to those codes. The constructor stores the code and builds the what() text from
 * describe(), which supplies the English text for each known code.
 */
#include "SocketError.h"

#include <cerrno>

namespace {

// The text is built as UTF-8 because std::runtime_error keeps a narrow string.
QByteArray messageFor(int code)
{
    return QStringLiteral("Socket Error # %1\r\n%2")
            .arg(code)
            .arg(SocketError::describe(code))
            .toUtf8();
}

} // namespace

// m_code keeps the number for code(); what() holds it only as text.
SocketError::SocketError(int code)
    : std::runtime_error(messageFor(code).toStdString()), m_code(code)
{
}

// Codes come in as plain integers, so unmapped ones, including 10000 plus an unmapped errno, fall
// to the default.
QString SocketError::describe(int code)
{
    switch (code) {
    case 10004:
        return QStringLiteral("Interrupted system call.");
    case 10013:
        return QStringLiteral("Permission denied.");
    case 10014:
        return QStringLiteral("Bad address.");
    case 10022:
        return QStringLiteral("Invalid argument.");
    case 10024:
        return QStringLiteral("Too many open files.");
    case 10035:
        return QStringLiteral("Operation would block.");
    case 10040:
        return QStringLiteral("Message too long.");
    case 10048:
        return QStringLiteral("Address already in use.");
    case 10049:
        return QStringLiteral("Cannot assign requested address.");
    case 10050:
        return QStringLiteral("Network is down.");
    case 10051:
        return QStringLiteral("Network is unreachable.");
    case 10052:
        return QStringLiteral("Net dropped connection or reset.");
    case 10054:
        return QStringLiteral("Connection reset by peer.");
    case 10055:
        return QStringLiteral("No buffer space available.");
    case 10060:
        return QStringLiteral("Connection timed out.");
    case 10061:
        return QStringLiteral("Connection refused.");
    case 10064:
        return QStringLiteral("Host is down.");
    case 10065:
        return QStringLiteral("No route to host.");
    case 11001:
        return QStringLiteral("Host not found.");
    case 11002:
        return QStringLiteral("Non-authoritative response (try again or check DNS setup).");
    case 11003:
        return QStringLiteral("Non-recoverable errors: FORMERR, REFUSED, NOTIMP.");
    case 11004:
        return QStringLiteral("Valid name, no data record (check DNS setup).");
    default:
        return QStringLiteral("Unknown error.");
    }
}

// On Linux EWOULDBLOCK equals EAGAIN, so the EAGAIN case covers both and gives 10035.
SocketError SocketError::fromErrno(int err)
{
    switch (err) {
    case EINTR:
        return SocketError(10004);
    case EACCES:
        return SocketError(10013);
    case EFAULT:
        return SocketError(10014);
    case EINVAL:
        return SocketError(10022);
    case EMFILE:
        return SocketError(10024);
    case EAGAIN:
        return SocketError(10035);
    case EMSGSIZE:
        // MessageTooLong, ConnectionReset and ConnectionRefused are the same numbers as the
        // literals 10040, 10054 and 10061 in describe().
        return SocketError(MessageTooLong);
    case EADDRINUSE:
        return SocketError(10048);
    case EADDRNOTAVAIL:
        return SocketError(10049);
    case ENETDOWN:
        return SocketError(10050);
    case ENETUNREACH:
        return SocketError(10051);
    case ENETRESET:
        return SocketError(10052);
    case ECONNRESET:
        return SocketError(ConnectionReset);
    case ENOBUFS:
        return SocketError(10055);
    case ETIMEDOUT:
        return SocketError(10060);
    case ECONNREFUSED:
        return SocketError(ConnectionRefused);
    case EHOSTDOWN:
        return SocketError(10064);
    case EHOSTUNREACH:
        return SocketError(10065);
    // Unmapped values keep their errno under a 10000 offset: errno 32 gives 10032, which
    // describe() calls "Unknown error.".
    default:
        return SocketError(10000 + err);
    }
}
