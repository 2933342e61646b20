#pragma once

#include <QByteArray>
#include <QtGlobal>

/**
 * One IPv4 UDP socket of the system, non-blocking, closed with the object. It holds what both
 * endpoints need from the operating system: binding without address reuse, the kernel's reports
 * of ICMP errors, whole-datagram reads with a size limit, and a wait with a timeout.
 * Addresses are IPv4 numbers in host byte order. Use from one thread at a time.
 */
class DatagramSocket
{
public:
    /** One datagram as it was read: payload and source. */
    struct Datagram
    {
        QByteArray data;
        quint32 address = 0;
        quint16 port = 0;
    };

    enum class Outcome {
        Received, ///< a datagram of at most the limit was read whole
        NothingWaiting, ///< no datagram waits
        TooLong ///< the next datagram was longer than the limit; it was read and dropped whole
    };

    /** Creates the socket. Throws SocketError when the system refuses one. */
    DatagramSocket();
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket &) = delete;
    DatagramSocket &operator=(const DatagramSocket &) = delete;

    /** The system's descriptor, for a read notifier. */
    int descriptor() const { return m_fd; }

    /**
     * Binds to 0.0.0.0:port without address reuse, so no second socket can share the port.
     * Throws std::runtime_error "Could not bind socket. Address and port are already in use."
     * when the port is taken, SocketError on any other failure.
     */
    void bindAnyIPv4(quint16 port);

    /** The local port, 0 before the socket is bound or has sent anything. */
    quint16 localPort() const;

    /**
     * Makes the kernel report ICMP errors for datagrams sent from this unconnected socket (a
     * port where nobody listens, for one): the next receive() then throws at once.
     */
    void enableErrorReports();

    /**
     * Sends bytes as one datagram to address:port. Returns when the system has taken it.
     * Throws SocketError when the system refuses it, std::runtime_error "Not all bytes sent."
     * when it takes fewer bytes than given.
     */
    void sendTo(quint32 address, quint16 port, const QByteArray &bytes);

    /**
     * Reads the next datagram without waiting, if it has at most maxSize bytes. Throws
     * SocketError for an error that the system reports instead; the error is cleared then,
     * together with everything in the socket's error queue.
     */
    Outcome receive(int maxSize, Datagram &out);

    /**
     * Blocks until a datagram or an error waits, or ms milliseconds have passed (negative: no
     * limit). Returns whether something waits; may return false early when a signal arrives.
     */
    bool waitReadable(int ms);

    /** Drops every waiting datagram and error. Returns how many datagrams were dropped. */
    int discardPending();

private:
    // Empties the error queue and the pending error; returns the first error found, or 0.
    int clearErrors();

    int m_fd = -1;
    bool m_errorReports = false;
};
