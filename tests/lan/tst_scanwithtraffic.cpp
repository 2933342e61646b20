#include "ScanView.h"
#include "TLanThread.h"
#include "UDPServer.h"

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Scan passes and received messages at the same time, as in the running program: the scan
// thread publishes new lists while the receive handler looks senders up in the published one on
// the main thread, and another thread keeps sending. Built for the thread sanitizer too.

namespace {

class QuietView : public ScanView
{
public:
    void setScanStatus(const QString &) override { }
    void setOwnComputerLine(const QString &) override { }
    void setRefreshEnabled(bool) override { }
    void clearTree() override { }
    void addGroupNode(const QString &) override { }
    void addComputerNode(const QString &) override { }
    void expandTree() override { }
};

// Sends count datagrams to 127.0.0.1:8888, one after another, each awaiting its answer.
// Gives how many were answered "OK".
int sendAndAwait(int count)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    timeval timeout {2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(8888);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray text = "message " + QByteArray::number(i);
        ::sendto(fd, text.constData(), size_t(text.size()), 0, reinterpret_cast<sockaddr *>(&to),
                 sizeof to);
        char answer[16];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        if (n == 2 && answer[0] == 'O' && answer[1] == 'K')
            ++answered;
    }
    ::close(fd);
    return answered;
}

} // namespace

class tst_ScanWithTraffic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passesWhileMessagesArrive();
};

void tst_ScanWithTraffic::passesWhileMessagesArrive()
{
    TLanThread::Network net;
    net.scan = [] {
        TLAN list;
        list.InitLAN();
        for (int g = 0; g < 4; ++g) {
            const QString group = QStringLiteral("WG%1").arg(g);
            list.AddGroup(group);
            for (int c = 0; c < 25; ++c)
                list.AddComp(group, QStringLiteral("\\\\PC%1-%2").arg(g).arg(c),
                             QStringLiteral("10.0.%1.%2").arg(g).arg(c));
        }
        list.AddComp(QStringLiteral("WG0"), QStringLiteral("\\\\SENDER"),
                     QStringLiteral("127.0.0.1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return list;
    };
    net.nameToIP = [](const QString &name) {
        return name == QLatin1String("\\\\SENDER") ? QStringLiteral("127.0.0.1") : QString();
    };
    net.localAddress = [] { return QStringLiteral("10.9.9.9"); };

    QuietView view;
    TLanThread thread(&view, net);
    thread.start(QThread::IdlePriority);

    // The receive handler's look-up of the sender: every computer of the published list.
    int handled = 0, named = 0, misnamed = 0;
    UDPServer server;
    server.OnUDPRead = [&](UDPServer *, const QByteArray &, UDPBinding &binding) {
        ++handled;
        QString name;
        for (int i = 1; i <= thread.LAN.GroupCount(); ++i) {
            const QString group = thread.LAN.GroupName(i);
            for (int k = 1; k <= thread.LAN.CompCount(group); ++k) {
                if (thread.LAN.CompIP(group, k) == binding.SenderAddress)
                    name = thread.LAN.CompName(group, k);
            }
        }
        if (!name.isEmpty())
            (name == QLatin1String("\\\\SENDER") ? named : misnamed)++;
        binding.SendDatagram(binding.SenderAddress, binding.SenderPort, "OK");
    };
    server.setActive(true);

    // Refresh whenever the thread is idle, as a user pressing F5 over and over would.
    int passes = 0;
    QTimer refresher;
    QObject::connect(&refresher, &QTimer::timeout, [&] {
        if (thread.refreshIfIdle())
            ++passes;
    });
    refresher.start(1);

    constexpr int Messages = 300;
    std::atomic<int> answered {-1};
    std::thread sender([&] { answered = sendAndAwait(Messages); });
    QTRY_VERIFY_WITH_TIMEOUT(answered >= 0, 60000);
    sender.join();
    QTRY_VERIFY_WITH_TIMEOUT(passes >= 5, 30000);
    refresher.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!thread.isScanning(), 10000);

    QCOMPARE(answered.load(), Messages);
    QCOMPARE(handled, Messages);
    QCOMPARE(misnamed, 0);

    // Idle with the last list published: the sender is found under its name.
    const int namedBefore = named;
    answered = -1;
    std::thread last([&] { answered = sendAndAwait(1); });
    QTRY_VERIFY_WITH_TIMEOUT(answered >= 0, 10000);
    last.join();
    QCOMPARE(answered.load(), 1);
    QCOMPARE(named, namedBefore + 1);
}

QTEST_GUILESS_MAIN(tst_ScanWithTraffic)
#include "tst_scanwithtraffic.moc"
