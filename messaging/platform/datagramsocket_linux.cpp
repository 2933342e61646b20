#include "DatagramSocket.h"

#include "SocketError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in toSockaddr(quint32 address, quint16 port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

} // namespace

DatagramSocket::DatagramSocket()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_fd < 0)
        throw SocketError::fromErrno(errno);
}

DatagramSocket::~DatagramSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DatagramSocket::bindAnyIPv4(quint16 port)
{
    // No SO_REUSEADDR: with it, a second copy could bind the same UDP port and steal messages.
    const sockaddr_in sa = toSockaddr(INADDR_ANY, port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return;
    if (errno == EADDRINUSE)
        throw std::runtime_error("Could not bind socket. Address and port are already in use.");
    throw SocketError::fromErrno(errno);
}

quint16 DatagramSocket::localPort() const
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

void DatagramSocket::enableErrorReports()
{
    const int on = 1;
    if (::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0)
        throw SocketError::fromErrno(errno);
    m_errorReports = true;
}

void DatagramSocket::sendTo(quint32 address, quint16 port, const QByteArray &bytes)
{
    const sockaddr_in sa = toSockaddr(address, port);
    ssize_t sent;
    do {
        sent = ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        const int err = errno;
        // A report of an earlier datagram's failure can surface here instead of at the next
        // receive; it belongs to that datagram, so clear it and try this one once more.
        if (err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH) {
            clearErrors();
            sent = ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
            if (sent < 0)
                throw SocketError::fromErrno(errno);
        } else {
            throw SocketError::fromErrno(err);
        }
    }
    if (sent != ssize_t(bytes.size()))
        throw std::runtime_error("Not all bytes sent.");
}

DatagramSocket::Outcome DatagramSocket::receive(int maxSize, Datagram &out)
{
    out.data.resize(qMax(maxSize, 0));
    sockaddr_in sa {};
    iovec iov {out.data.data(), size_t(out.data.size())};
    msghdr msg {};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;

    ssize_t got;
    do {
        got = ::recvmsg(m_fd, &msg, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int err = errno;
        out.data.clear();
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // The kernel hands over a report once, either here or to whoever looked first
            // (a send, for one); what stays behind is the error queue, which would keep the
            // socket looking readable. Take the report from there.
            if (m_errorReports) {
                if (const int queued = clearErrors())
                    throw SocketError::fromErrno(queued);
            }
            return Outcome::NothingWaiting;
        }
        clearErrors();
        throw SocketError::fromErrno(err);
    }
    // MSG_TRUNC in the flags: the kernel cut the datagram to fit; the rest is gone, so the
    // whole datagram is dropped rather than handed on cut short.
    if (msg.msg_flags & MSG_TRUNC) {
        out.data.clear();
        return Outcome::TooLong;
    }
    out.data.truncate(int(got));
    out.address = ntohl(sa.sin_addr.s_addr);
    out.port = ntohs(sa.sin_port);
    return Outcome::Received;
}

bool DatagramSocket::waitReadable(int ms)
{
    pollfd p {m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, ms < 0 ? -1 : ms);
    return r > 0;
}

int DatagramSocket::discardPending()
{
    int dropped = 0;
    char byte;
    for (;;) {
        const ssize_t got = ::recv(m_fd, &byte, 1, 0);
        if (got >= 0) {
            ++dropped;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        clearErrors();
    }
    clearErrors();
    return dropped;
}

int DatagramSocket::clearErrors()
{
    // Each ICMP report also waits in the error queue, and poll() keeps flagging POLLERR (which
    // event loops treat as readable) until that queue has been read empty.
    int first = 0;
    char buf[512];
    alignas(cmsghdr) char control[512];
    for (;;) {
        iovec iov {buf, sizeof buf};
        msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_fd, &msg, MSG_ERRQUEUE);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c && !first; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
                sock_extended_err ee;
                std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
                first = int(ee.ee_errno);
            }
        }
    }
    int pending = 0;
    socklen_t len = sizeof pending;
    ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &len);
    return first ? first : pending;
}
