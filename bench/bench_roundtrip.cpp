// Round trip of a 100-byte message and its "OK" on loopback: once through the program's own
// endpoints (UDPClient to UDPServer, the server on a thread of its own as on another computer),
// once through two bare sockets doing nothing but the exchange. Rounds of the two alternate,
// so that both see the same machine load. Prints the medians and their ratio.
#include "UDPClient.h"
#include "UDPServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rounds = 20;
constexpr int PerRound = 250;
const QByteArray Message(100, 'm');

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// The bare exchange: a thread that answers every datagram with "OK" until it gets "stop".
class RawEcho
{
public:
    RawEcho()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in sa = loopback(0);
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
        sockaddr_in bound {};
        socklen_t len = sizeof bound;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &len);
        m_port = ntohs(bound.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~RawEcho()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in to = loopback(m_port);
        ::sendto(fd, "stop", 4, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        ::close(fd);
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    void run()
    {
        char buf[10500];
        for (;;) {
            sockaddr_in from {};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0,
                                         reinterpret_cast<sockaddr *>(&from), &len);
            if (n == 4 && std::equal(buf, buf + 4, "stop"))
                return;
            ::sendto(m_fd, "OK", 2, 0, reinterpret_cast<const sockaddr *>(&from), len);
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// The bare client: blocking send, blocking receive.
class RawClient
{
public:
    explicit RawClient(quint16 port) : m_to(loopback(port))
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~RawClient() { ::close(m_fd); }
    bool exchange()
    {
        ::sendto(m_fd, Message.constData(), size_t(Message.size()), 0,
                 reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to);
        char buf[10500];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n == 2 && buf[0] == 'O' && buf[1] == 'K';
    }

private:
    int m_fd = -1;
    sockaddr_in m_to;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    // The program's receiving endpoint, answering as the receive handler does.
    const quint16 serverPort = freePort();
    QThread serverThread;
    UDPServer *server = new UDPServer;
    server->DefaultPort = serverPort;
    server->OnUDPRead = [](UDPServer *, const QByteArray &, UDPBinding &binding) {
        binding.SendDatagram(binding.SenderAddress, binding.SenderPort, "OK");
    };
    server->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    QMetaObject::invokeMethod(
            server, [server] { server->setActive(true); }, Qt::BlockingQueuedConnection);

    UDPClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = serverPort;
    // The whole of one send as the Send command does it, wait included.
    const auto ours = [&client] {
        client.DiscardPending();
        client.SendText(Message);
        client.ReceiveTimeout = 5000;
        return client.ReceiveText() == "OK";
    };

    RawEcho echo;
    RawClient raw(echo.port());

    std::vector<double> oursUs;
    std::vector<double> rawUs;
    int failures = 0;
    QElapsedTimer clock;
    for (int round = -1; round < Rounds; ++round) { // round -1 warms both paths up
        for (int i = 0; i < PerRound; ++i) {
            clock.start();
            const bool ok = ours();
            const double us = double(clock.nsecsElapsed()) / 1000.0;
            failures += !ok;
            if (round >= 0)
                oursUs.push_back(us);
        }
        for (int i = 0; i < PerRound; ++i) {
            clock.start();
            const bool ok = raw.exchange();
            const double us = double(clock.nsecsElapsed()) / 1000.0;
            failures += !ok;
            if (round >= 0)
                rawUs.push_back(us);
        }
    }

    serverThread.quit();
    serverThread.wait();

    const double a = median(oursUs);
    const double b = median(rawUs);
    std::printf("round trip of a 100-byte message and \"OK\" on loopback, %zu exchanges each\n",
                oursUs.size());
    std::printf("  UDPClient -> UDPServer  median %8.1f us\n", a);
    std::printf("  bare sockets            median %8.1f us\n", b);
    std::printf("  ratio                   %8.2f x (target: at most 3 x)\n", a / b);
    if (failures)
        std::printf("  exchanges without \"OK\": %d\n", failures);
    return failures ? 1 : 0;
}
