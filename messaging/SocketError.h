#pragma once

#include <QString>

#include <stdexcept>

/**
 * An error that the UDP endpoints and the local-host queries raise when the system reports a
 * socket failure. what() reads "Socket Error # <code>", CR LF, and a short English description,
 * for example "Socket Error # 11001\r\nHost not found.".
 *
 * Codes keep the numbering that peers' users know from their own programs (10000 + the
 * Winsock number, 11001 for an unknown host); errno values are mapped by fromErrno().
 */
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(int code);

    /** The error number carried. */
    int code() const noexcept { return m_code; }

    /** The short description of a code, "Unknown error." for codes without one. */
    static QString describe(int code);

    /** The socket error for a system errno value (ECONNREFUSED gives 10061, and so on). */
    static SocketError fromErrno(int err);

    static constexpr int HostNotFound = 11001;
    static constexpr int ConnectionRefused = 10061;
    static constexpr int ConnectionReset = 10054;
    static constexpr int MessageTooLong = 10040;

private:
    int m_code;
};
