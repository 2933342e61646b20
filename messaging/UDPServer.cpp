#include "UDPServer.h"

#include "SocketError.h"
#include "platform/DatagramSocket.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>

namespace {

// Datagrams handled per wake-up of the event loop; under a flood the window still gets its
// turn in between.
constexpr int MaxPerWakeUp = 64;

class ServerBinding final : public UDPBinding
{
public:
    explicit ServerBinding(std::shared_ptr<DatagramSocket> socket) : m_socket(std::move(socket)) { }

    void SendDatagram(const QString &address, quint16 port, const QByteArray &bytes) override
    {
        QHostAddress to;
        if (!to.setAddress(address) || to.protocol() != QAbstractSocket::IPv4Protocol)
            throw SocketError(10049);
        m_socket->sendTo(to.toIPv4Address(), port, bytes);
    }

private:
    // Shared, so that an answer sent after the endpoint closed inside the handler still goes
    // to a live descriptor.
    std::shared_ptr<DatagramSocket> m_socket;
};

} // namespace

class UDPServer::Private
{
public:
    explicit Private(UDPServer *owner) : q(owner) { }

    void readPending();

    UDPServer *q;
    std::shared_ptr<DatagramSocket> socket;
    QSocketNotifier *notifier = nullptr;
    // Changes at every open and close, so that a delivery loop notices when a handler closed
    // (and maybe reopened) the endpoint under it.
    quint64 generation = 0;
    bool delivering = false;
};

UDPServer::UDPServer(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) { }

UDPServer::~UDPServer()
{
    setActive(false);
}

void UDPServer::setActive(bool active)
{
    if (active == isActive())
        return;
    ++d->generation;
    if (active) {
        auto socket = std::make_shared<DatagramSocket>();
        socket->bindAnyIPv4(DefaultPort);
        d->socket = std::move(socket);
        // Datagrams that arrive before the event loop runs wait in the socket's queue until
        // the notifier is first served.
        d->notifier = new QSocketNotifier(d->socket->descriptor(), QSocketNotifier::Read, this);
        connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->readPending(); });
        return;
    }
    d->notifier->setEnabled(false);
    // It may be the very notifier whose signal is being delivered right now.
    d->notifier->deleteLater();
    d->notifier = nullptr;
    d->socket.reset();
}

bool UDPServer::isActive() const
{
    return d->socket != nullptr;
}

void UDPServer::Private::readPending()
{
    // Datagrams are handled one at a time and in order. A handler that lets the event loop run
    // (a modal box, a wait for an answer) brings us back here while it is still running; the
    // notifier is then switched off until that handler returns, and datagrams wait in the
    // socket's own queue meanwhile.
    if (delivering) {
        notifier->setEnabled(false);
        return;
    }
    const QPointer<UDPServer> alive(q);
    const quint64 opened = generation;
    const std::shared_ptr<DatagramSocket> from = socket;
    delivering = true;

    for (int i = 0; i < MaxPerWakeUp; ++i) {
        DatagramSocket::Datagram datagram;
        DatagramSocket::Outcome outcome;
        try {
            outcome = from->receive(q->BufferSize, datagram);
        } catch (const SocketError &) {
            continue; // a receive error drops that datagram, nothing more
        }
        if (outcome == DatagramSocket::Outcome::NothingWaiting)
            break;
        if (outcome == DatagramSocket::Outcome::TooLong)
            continue;

        ServerBinding binding(from);
        binding.SenderAddress = QHostAddress(datagram.address).toString();
        binding.SenderPort = datagram.port;
        // A copy: the handler may replace OnUDPRead, or destroy the endpoint, while it runs.
        const ReadHandler handler = q->OnUDPRead;
        if (handler) {
            try {
                handler(q, datagram.data, binding);
            } catch (...) {
                // A handler's failure ends that datagram only; the endpoint listens on.
            }
        }
        if (!alive)
            return;
        if (generation != opened) {
            delivering = false;
            return;
        }
    }
    delivering = false;
    notifier->setEnabled(true);
}
