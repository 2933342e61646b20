/*
 * Tests the UDP endpoint from outside. Each test gets a fresh UDPServer on a port that was just
 * found free, with a handler that records every datagram's bytes and sender into m_received. The
 * tests send from plain QUdpSocket clients over loopback and wait for those records with QTRY_
 * macros. They cover the size limit, order and sender identity, one handler at a time, handlers
 * that throw, handlers that close or destroy their own endpoint, and refusal of a port already in
 * use. init must run before each test so that m_port and the default handler are set, and cleanup
 * destroys the endpoint again.
 */
#include "UDPServer.h"

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <stdexcept>

namespace {

// A port that was free a moment ago. The tests keep off 8888, which another test of the suite
// running at the same time may hold.
quint16 freePort()
{
    // Binding to port 0 lets the system choose an unused port. The probe is closed on return, so
    // the port is only likely, not certain, to stay free until the endpoint binds it.
    QUdpSocket probe;
    // A failed bind returns 0, which the QVERIFY in init then reports as a test failure.
    if (!probe.bind(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.localPort();
}

// One delivery as the handler saw it: the payload plus the sender's address and port taken from
// the binding.
struct Received
{
    QByteArray data;
    QString address;
    quint16 port;
};

} // namespace

class tst_UDPServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void delivery_data();
    void delivery();
    void orderAndSenders();
    void oneAtATime();
    void handlerErrorDropped_data();
    void handlerErrorDropped();
    void closeInsideHandler_data();
    void closeInsideHandler();
    void portTaken_data();
    void portTaken();

private:
    void send(QUdpSocket &from, const QByteArray &bytes);

    // Held by unique_ptr so that cleanup, and closeInsideHandler when told to, can destroy the
    // endpoint at a chosen moment.
    std::unique_ptr<UDPServer> m_server;
    // Appended to by whichever handler is installed, in the order the handlers ran, and cleared at
    // the start of each test.
    QList<Received> m_received;
    quint16 m_port = 0;
};

void tst_UDPServer::init()
{
    m_received.clear();
    m_port = freePort();
    QVERIFY(m_port);
    m_server = std::make_unique<UDPServer>();
    // The port must be set before setActive(true), since activation is where the bind happens.
    m_server->DefaultPort = m_port;
    // The default recording handler. Tests that need other behaviour assign OnUDPRead again after
    // activation but before sending anything.
    m_server->OnUDPRead = [this](UDPServer *, const QByteArray &data, UDPBinding &binding) {
        m_received.append({data, binding.SenderAddress, binding.SenderPort});
    };
    m_server->setActive(true);
}

void tst_UDPServer::cleanup()
{
    m_server.reset();
}

void tst_UDPServer::send(QUdpSocket &from, const QByteArray &bytes)
{
    // A short write fails the QCOMPARE here. That only returns from this helper, so the calling
    // test keeps running until its own checks fail.
    QCOMPARE(from.writeDatagram(bytes, QHostAddress::LocalHost, m_port), qint64(bytes.size()));
}

// The rows bracket the endpoint's size limit: 10500 bytes still reach the handler and 10501 do
// not. 65507 is the largest IPv4 UDP payload, which is 65535 minus the 20-byte IP header and the
// 8-byte UDP header.
void tst_UDPServer::delivery_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("zero-length datagram") << 0 << true;
    QTest::newRow("one byte") << 1 << true;
    QTest::newRow("datagram of 10500 bytes") << 10500 << true;
    QTest::newRow("datagram of 10501 bytes") << 10501 << false;
    QTest::newRow("largest datagram there is") << 65507 << false;
}

void tst_UDPServer::delivery()
{
    QFETCH(int, size);
    QFETCH(bool, delivered);

    QByteArray payload(size, Qt::Uninitialized);
    // Byte i is i*7+3 cut to a char, so a lost or shifted byte changes the comparison. For
    // example, byte 0 is 3, byte 1 is 10 and byte 37 is 262 mod 256 = 6.
    for (int i = 0; i < size; ++i)
        payload[i] = char(i * 7 + 3);

    QUdpSocket sender;
    send(sender, payload);
    // A marker behind it: once the marker is in, the datagram before it has had its turn.
    send(sender, "marker");
    // Expects two records when the payload is delivered and one when only the marker gets through.
    // The next check makes sure that a lone record is the marker and not the payload.
    QTRY_COMPARE(m_received.size(), delivered ? 2 : 1);
    QCOMPARE(m_received.last().data, QByteArray("marker"));
    if (delivered) {
        QCOMPARE(m_received.first().data.size(), size);
        QCOMPARE(m_received.first().data, payload);
    }
}

void tst_UDPServer::orderAndSenders()
{
    // This handler answers each datagram through its binding, so the test can check both where the
    // datagrams came from and where the answers go.
    m_server->OnUDPRead = [this](UDPServer *, const QByteArray &data, UDPBinding &binding) {
        m_received.append({data, binding.SenderAddress, binding.SenderPort});
        binding.SendDatagram(binding.SenderAddress, binding.SenderPort, "OK " + data);
    };
    QUdpSocket first;
    QUdpSocket second;
    QVERIFY(first.bind(QHostAddress::LocalHost, 0));
    QVERIFY(second.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    send(first, "one");
    send(second, "two");

    QTRY_COMPARE(m_received.size(), 2);
    QCOMPARE(m_received[0].data, QByteArray("one"));
    QCOMPARE(m_received[0].address, QStringLiteral("127.0.0.1"));
    QCOMPARE(m_received[0].port, first.localPort());
    QCOMPARE(m_received[1].data, QByteArray("two"));
    QCOMPARE(m_received[1].address, QStringLiteral("127.0.0.2"));
    QCOMPARE(m_received[1].port, second.localPort());

    // Each answer goes back to its own sender, from the listening port.
    for (QUdpSocket *s : {&first, &second}) {
        QTRY_VERIFY(s->hasPendingDatagrams());
        const QNetworkDatagram answer = s->receiveDatagram();
        QCOMPARE(answer.senderPort(), int(m_port));
        QCOMPARE(answer.data(), s == &first ? QByteArray("OK one") : QByteArray("OK two"));
    }
}

void tst_UDPServer::oneAtATime()
{
    // The first handler lets the event loop run for a while, as a modal box would; the second
    // datagram arrives meanwhile and must wait until the first handler has returned.
    int running = 0;
    // running counts the handlers inside OnUDPRead at this moment, and mostAtOnce keeps its peak.
    // The peak stays 1 only if the endpoint never enters the handler again while a call is still
    // open.
    int mostAtOnce = 0;
    QUdpSocket sender;
    m_server->OnUDPRead = [&](UDPServer *, const QByteArray &data, UDPBinding &) {
        ++running;
        mostAtOnce = qMax(mostAtOnce, running);
        if (data == "first") {
            QEventLoop modal;
            // The timer's context is the sender socket, so the second datagram goes out on this
            // thread, 50 ms into the nested loop, while the first handler has not returned yet.
            QTimer::singleShot(50, &sender, [&] { send(sender, "second"); });
            // The nested loop ends after 300 ms, well after the second datagram was sent, so it
            // has had plenty of time to be wrongly delivered.
            QTimer::singleShot(300, &modal, &QEventLoop::quit);
            modal.exec();
        }
        // The record is appended only after the nested loop. "first" therefore lands before
        // "second" only if the second handler waited for the first to finish.
        m_received.append({data, {}, 0});
        --running;
    };
    send(sender, "first");
    QTRY_COMPARE(m_received.size(), 2);
    QCOMPARE(m_received[0].data, QByteArray("first"));
    QCOMPARE(m_received[1].data, QByteArray("second"));
    QCOMPARE(mostAtOnce, 1);
}

// Kind 0 throws a std::exception subclass and kind 1 a plain int, so both kinds of throw are
// covered.
void tst_UDPServer::handlerErrorDropped_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("standard exception") << 0;
    QTest::newRow("exception of another type") << 1;
}

void tst_UDPServer::handlerErrorDropped()
{
    QFETCH(int, kind);
    m_server->OnUDPRead = [&](UDPServer *, const QByteArray &data, UDPBinding &) {
        m_received.append({data, {}, 0});
        if (data != "boom")
            return;
        if (kind == 0)
            throw std::runtime_error("handler failed");
        throw 42;
    };
    QUdpSocket sender;
    send(sender, "boom");
    send(sender, "after");
    // Both datagrams are recorded and the endpoint stays active afterwards, so the throw neither
    // stopped later deliveries nor closed the endpoint.
    QTRY_COMPARE(m_received.size(), 2);
    QCOMPARE(m_received[1].data, QByteArray("after"));
    QVERIFY(m_server->isActive());
}

void tst_UDPServer::closeInsideHandler_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("endpoint closed by its handler") << false;
    QTest::newRow("endpoint destroyed by its handler") << true;
}

void tst_UDPServer::closeInsideHandler()
{
    QFETCH(bool, destroy);
    // Only "one" should reach this handler. Once it closes or destroys the endpoint, "two" and
    // "three" must never be recorded.
    m_server->OnUDPRead = [&](UDPServer *sender, const QByteArray &data, UDPBinding &binding) {
        m_received.append({data, {}, 0});
        if (destroy)
            m_server.reset();
        else
            sender->setActive(false);
        // The binding stays usable for the answer even though the endpoint closed.
        binding.SendDatagram(binding.SenderAddress, binding.SenderPort, "OK");
    };
    QUdpSocket sender;
    send(sender, "one");
    send(sender, "two");
    send(sender, "three");
    // The "OK" reply shows the handler ran to its end after the endpoint was closed or destroyed.
    QTRY_VERIFY(sender.hasPendingDatagrams());
    QCOMPARE(sender.receiveDatagram().data(), QByteArray("OK"));
    // One more round of events gives the two remaining datagrams a chance to be wrongly delivered
    // before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_received.size(), 1);
    // When destroyed, m_server is null, and the reset in cleanup then has nothing to do.
    QVERIFY(destroy ? !m_server : !m_server->isActive());

    // The port is free again at once.
    UDPServer again;
    // Binding the same port again succeeds only if the old socket released it; otherwise
    // activation throws, as portTaken shows.
    again.DefaultPort = m_port;
    again.setActive(true);
    QVERIFY(again.isActive());
}

void tst_UDPServer::portTaken_data()
{
    QTest::addColumn<bool>("holderFirst");
    QTest::newRow("port held by another socket") << true;
    QTest::newRow("another endpoint binding the same port") << false;
}

void tst_UDPServer::portTaken()
{
    QFETCH(bool, holderFirst);
    // The exact text the endpoint's exception must carry when its port is in use.
    const QString inUse
            = QStringLiteral("Could not bind socket. Address and port are already in use.");
    // Returns the what() text of a std::exception thrown by setActive(true), or an empty string
    // when activation succeeded.
    const auto bindError = [this](UDPServer &server) {
        server.DefaultPort = m_port;
        try {
            server.setActive(true);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };

    if (holderFirst) {
        // A holder that allows sharing: the endpoint must still refuse to share the port.
        m_server.reset();
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_port,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        UDPServer server;
        QCOMPARE(bindError(server), inUse);
        QVERIFY(!server.isActive());
        return;
    }
    // The endpoint holds the port: a second endpoint, or a socket asking to share, is refused.
    UDPServer second;
    QCOMPARE(bindError(second), inUse);
    // The test expects the endpoint to hold the port so firmly that even a socket asking to share
    // it is refused.
    QUdpSocket sharer;
    QVERIFY(!sharer.bind(QHostAddress::AnyIPv4, m_port,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
}

// QTEST_GUILESS_MAIN provides only a core application, which is enough for sockets and timers.
QTEST_GUILESS_MAIN(tst_UDPServer)
#include "tst_udpserver.moc"
