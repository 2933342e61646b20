#include "UDPClient.h"

#include "LocalHost.h"
#include "SocketError.h"
#include "UDPAntiFreeze.h"
#include "UDPServer.h"
#include "platform/DatagramSocket.h"
#include "platform/HostLookup.h"

#include <QHostAddress>
#include <QPointer>

#include <stdexcept>

namespace {

// Four parts split at the first three dots, each a decimal number from 0 to 255. The value is
// built here rather than by the system's parser, which would read "010" as octal or refuse it.
bool parseDottedQuad(const QString &host, quint32 &address)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return false;
        uint n = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            n = n * 10 + uint(c.unicode() - '0');
            if (n > 255)
                return false;
        }
        value = (value << 8) | n;
    }
    address = value;
    return true;
}

quint32 resolveHost(const QString &host)
{
    if (host.compare(QLatin1String("LOCALHOST"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    quint32 address = 0;
    if (parseDottedQuad(host, address))
        return address;
    if (host.isEmpty())
        return QHostAddress(LocalAddress()).toIPv4Address();
    const HostLookup::Result found = HostLookup::instance().lookupIPv4(host);
    if (found.error || found.addresses.isEmpty())
        throw SocketError(found.error ? found.error : SocketError::HostNotFound);
    return found.addresses.first();
}

} // namespace

class UDPClient::Private
{
public:
    DatagramSocket socket;
};

UDPClient::UDPClient(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // With the kernel's ICMP reports on, a message to a computer where no copy listens fails
    // at once at the next receive, instead of after the whole wait.
    d->socket.enableErrorReports();
}

UDPClient::~UDPClient() = default;

void UDPClient::SendText(const QByteArray &text)
{
    // A receiving endpoint drops anything longer whole, so it is refused here with a reason.
    if (text.size() > UDPServer::BufferSizeValue)
        throw std::runtime_error("Package Size Too Big.");
    d->socket.sendTo(resolveHost(Host), Port, text);
}

QByteArray UDPClient::ReceiveText()
{
    DatagramSocket::Datagram datagram;
    bool tooLong = false;
    // Events handled during the wait may destroy this endpoint (the window closing); the wait
    // then ends as a blocking receive does when its socket is closed under it.
    const QPointer<UDPClient> alive(this);
    const bool got = UDPAntiFreeze::waitFor(
            [&](int ms) {
                if (!alive)
                    throw SocketError(10004);
                if (!d->socket.waitReadable(ms))
                    return false;
                switch (d->socket.receive(UDPServer::BufferSizeValue, datagram)) {
                case DatagramSocket::Outcome::Received:
                    return true;
                case DatagramSocket::Outcome::TooLong:
                    tooLong = true;
                    return true;
                case DatagramSocket::Outcome::NothingWaiting:
                    break;
                }
                return false;
            },
            ReceiveTimeout);
    if (tooLong)
        throw SocketError(SocketError::MessageTooLong);
    return got ? datagram.data : QByteArray();
}

int UDPClient::DiscardPending()
{
    return d->socket.discardPending();
}
