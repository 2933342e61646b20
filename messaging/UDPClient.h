#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

/**
 * The sending endpoint: one unconnected UDP socket for the whole run, which gets its ephemeral
 * port at the first send. Main thread only.
 */
class UDPClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int NoLimit = -1;

    explicit UDPClient(QObject *parent = nullptr);
    ~UDPClient() override;

    QString Host; ///< destination: "LOCALHOST", a dotted IPv4 address, or a name to look up
    quint16 Port = 8888;
    int ReceiveTimeout = NoLimit; ///< milliseconds that ReceiveText waits; NoLimit waits forever

    /**
     * Resolves Host and sends the bytes as one datagram to Host:Port; does not wait for an
     * answer. Throws SocketError (11001 "Host not found." for an unknown name, or the system's
     * refusal), or std::runtime_error "Package Size Too Big." / "Not all bytes sent.".
     */
    void SendText(const QByteArray &text);

    /**
     * Waits up to ReceiveTimeout ms for one datagram at the sending socket, from any address,
     * while the window's events go on being handled (see UDPAntiFreeze); time spent in those
     * handlers does not count. Returns its payload, or an empty array on timeout. Throws
     * SocketError when the system reports an error on the socket: 10061 when an earlier
     * datagram met a port where nobody listens, 10040 for an answer over 10500 bytes (dropped),
     * 10004 when the endpoint was destroyed by something that ran during the wait.
     */
    QByteArray ReceiveText();

    /**
     * Drops every datagram already waiting at the sending socket, and any pending error.
     * Returns how many datagrams were dropped.
     */
    int DiscardPending();

private:
    class Private;
    std::unique_ptr<Private> d;
};
