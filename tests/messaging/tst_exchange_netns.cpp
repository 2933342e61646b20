// Two hosts made of network namespaces joined by a veth pair: the exchange on port 8888 from
// one to the other, and this computer's address as the system's own routes and interfaces
// give it. Needs root; makes and removes its namespaces itself.
#include "LocalHost.h"
#include "SocketError.h"
#include "TestNetns.h"
#include "UDPClient.h"
#include "UDPServer.h"
#include "platform/HostLookup.h"

#include <QThread>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

using TestNetns::enter;
using TestNetns::ip;

// The host at the other end: its own thread in its own namespace, with the receiving endpoint
// answering "OK" the way the receive handler does.
class PeerHost : public QThread
{
public:
    explicit PeerHost(QString netns) : m_netns(std::move(netns)) { }
    bool started = false;

protected:
    void run() override
    {
        if (!enter(m_netns))
            return;
        UDPServer server;
        server.OnUDPRead = [](UDPServer *, const QByteArray &, UDPBinding &binding) {
            binding.SendDatagram(binding.SenderAddress, binding.SenderPort, "OK");
        };
        server.setActive(true);
        started = true;
        exec();
    }

private:
    QString m_netns;
};

// The system's routes and interfaces, but a host name that resolves to loopback only, as
// Debian's /etc/hosts has it, whatever this machine's own files say.
class LoopbackNamed final : public HostLookup
{
public:
    explicit LoopbackNamed(HostLookup &system) : m_system(system) { setInstance(this); }
    ~LoopbackNamed() override { setInstance(nullptr); }
    QString hostName() override { return QStringLiteral("this-host"); }
    Result lookupIPv4(const QString &) override { return {{0x7f000101}, 0}; }
    std::optional<quint32> defaultRouteAddress() override { return m_system.defaultRouteAddress(); }
    QList<quint32> upInterfaceAddresses() override { return m_system.upInterfaceAddresses(); }

private:
    HostLookup &m_system;
};

} // namespace

class tst_ExchangeNetns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void exchange_data();
    void exchange();
    void localAddress_data();
    void localAddress();

private:
    std::unique_ptr<TestNetns::TwoHosts> m_hosts;
    QString m_a;
    QString m_b;
};

void tst_ExchangeNetns::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root to make network namespaces");
    m_hosts = std::make_unique<TestNetns::TwoHosts>(QStringLiteral("pldg"));
    QVERIFY(m_hosts->ok());
    m_a = m_hosts->a;
    m_b = m_hosts->b;
    // Another interface comes first on host A, so that "first interface up" and "interface of
    // the default route" differ.
    QVERIFY(ip({"-n", m_a, "link", "add", "pldg0", "type", "veth", "peer", "name", "pldg0p"}));
    QVERIFY(ip({"-n", m_a, "addr", "add", "10.88.0.1/24", "dev", "pldg0"}));
    QVERIFY(ip({"-n", m_a, "link", "add", "pldga", "type", "veth", "peer", "name", "pldgb", "netns",
                m_b}));
    QVERIFY(ip({"-n", m_a, "addr", "add", "10.77.9.1/24", "dev", "pldga"}));
    QVERIFY(ip({"-n", m_b, "addr", "add", "10.77.9.2/24", "dev", "pldgb"}));
    QVERIFY(ip({"-n", m_a, "link", "set", "pldg0", "up"}));
    QVERIFY(ip({"-n", m_a, "link", "set", "pldga", "up"}));
    QVERIFY(ip({"-n", m_b, "link", "set", "pldgb", "up"}));
    QVERIFY(ip({"-n", m_a, "route", "add", "default", "via", "10.77.9.2"}));
    // This thread is host A from here on.
    QVERIFY(enter(m_a));
}

void tst_ExchangeNetns::cleanupTestCase()
{
    m_hosts.reset();
}

void tst_ExchangeNetns::exchange_data()
{
    QTest::addColumn<bool>("peerRuns");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");

    QTest::newRow("a copy runs on the peer") << true << QByteArray("OK") << 0;
    QTest::newRow("no copy runs on the peer")
            << false << QByteArray() << int(SocketError::ConnectionRefused);
}

void tst_ExchangeNetns::exchange()
{
    QFETCH(bool, peerRuns);
    QFETCH(QByteArray, answer);
    QFETCH(int, error);

    PeerHost peer(m_b);
    if (peerRuns) {
        peer.start();
        QTRY_VERIFY(peer.started);
    }

    UDPClient client;
    client.Host = QStringLiteral("10.77.9.2");
    client.DiscardPending();
    client.SendText("hello over the wire");
    client.ReceiveTimeout = 5000;
    QByteArray got;
    int code = 0;
    try {
        got = client.ReceiveText();
    } catch (const SocketError &e) {
        code = e.code();
    }
    peer.quit();
    peer.wait();
    QCOMPARE(code, error);
    QCOMPARE(got, answer);
}

void tst_ExchangeNetns::localAddress_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("expected");

    QTest::newRow("interface of the default route, not the first one up")
            << QStringList() << "10.77.9.1";
    QTest::newRow("no default route: first interface up")
            << QStringList {"route", "del", "default"} << "10.88.0.1";
    QTest::newRow("first interface down: the next one up")
            << QStringList {"link", "set", "pldg0", "down"} << "10.77.9.1";
    QTest::newRow("no interface up but loopback")
            << QStringList {"link", "set", "pldga", "down"} << "127.0.0.1";
}

void tst_ExchangeNetns::localAddress()
{
    QFETCH(QStringList, change);
    QFETCH(QString, expected);

    // The rows build on each other, one change at a time.
    if (!change.isEmpty())
        QVERIFY(ip(QStringList {"-n", m_a} + change));
    LoopbackNamed lookup(HostLookup::instance());
    QCOMPARE(LocalAddress(), expected);
}

QTEST_GUILESS_MAIN(tst_ExchangeNetns)
#include "tst_exchange_netns.moc"
