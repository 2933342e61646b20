#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

/**
 * The binding that received one datagram: who sent it, and the way to answer from port 8888.
 * Valid only during the OnUDPRead call that it is given to.
 */
class UDPBinding
{
public:
    virtual ~UDPBinding() = default;

    QString SenderAddress; ///< dotted IPv4 text of the datagram's source
    quint16 SenderPort = 0; ///< the datagram's source port

    /**
     * Sends bytes as one datagram from the listening port to address:port. Returns when the
     * system has taken it. Throws SocketError when the system refuses it, and std::runtime_error
     * "Not all bytes sent." when it takes fewer bytes than given.
     */
    virtual void SendDatagram(const QString &address, quint16 port, const QByteArray &bytes) = 0;
};

/**
 * The receiving endpoint: listens on UDP DefaultPort (8888) of all local IPv4 addresses and
 * hands each datagram to OnUDPRead on the main thread, one at a time, in arrival order.
 * Datagrams over BufferSize bytes are dropped whole. An exception thrown by the handler is
 * dropped and listening goes on.
 *
 * Delivery runs from the thread's event loop: datagrams that arrive before the loop runs, or
 * while a handler runs (even one that opens a modal box), wait in the socket's queue. Closing
 * (setActive(false) or destruction, also from inside a handler) stops delivery at once: no
 * handler runs after it, and the port is free again.
 */
class UDPServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPortValue = 8888;
    static constexpr int BufferSizeValue = 10500;

    using ReadHandler
            = std::function<void(UDPServer *sender, const QByteArray &AData, UDPBinding &ABinding)>;

    explicit UDPServer(QObject *parent = nullptr);
    ~UDPServer() override;

    quint16 DefaultPort = DefaultPortValue;
    int BufferSize = BufferSizeValue;
    ReadHandler OnUDPRead;

    /**
     * Opens (true) or closes (false) the endpoint. Opening binds 0.0.0.0:DefaultPort without
     * address reuse and throws std::runtime_error "Could not bind socket. Address and port are
     * already in use." when the port is taken, or SocketError on any other failure.
     * Main thread only.
     */
    void setActive(bool active);
    bool isActive() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
