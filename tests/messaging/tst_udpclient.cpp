#include "FakeHostLookup.h"
#include "SocketError.h"
#include "UDPClient.h"

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <stdexcept>

namespace {

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

/**
 * The sending endpoint against a peer socket on loopback: where a message goes, which answer
 * ends the wait, and what the window can do while the wait goes on.
 */
class tst_UDPClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void destination_data();
    void destination();
    void answer_data();
    void answer();
    void lateAnswerStaysQueued();
    void answerFromAnotherAddress();
    void discardPending();
    void portUnreachable();
    void timerKeepsFiring();
    void handlerTimeNotCounted_data();
    void handlerTimeNotCounted();
    void nestedWait();
    void destroyedDuringWait();

private:
    // Sends text to the peer and returns the port the peer saw it come from.
    quint16 sendToPeer(const QByteArray &text);
    void answerFrom(QUdpSocket &socket, const QByteArray &answer);

    std::unique_ptr<UDPClient> m_client;
    std::unique_ptr<QUdpSocket> m_peer;
    quint16 m_clientPort = 0;
};

void tst_UDPClient::init()
{
    m_client = std::make_unique<UDPClient>();
    m_peer = std::make_unique<QUdpSocket>();
    QVERIFY(m_peer->bind(QHostAddress::LocalHost, 0));
    m_client->Host = QStringLiteral("127.0.0.1");
    m_client->Port = m_peer->localPort();
    m_clientPort = 0;
}

void tst_UDPClient::cleanup()
{
    m_client.reset();
    m_peer.reset();
}

quint16 tst_UDPClient::sendToPeer(const QByteArray &text)
{
    m_client->SendText(text);
    if (!m_peer->waitForReadyRead(5000))
        return 0;
    const QNetworkDatagram got = m_peer->receiveDatagram();
    m_clientPort = quint16(got.senderPort());
    return m_clientPort;
}

void tst_UDPClient::answerFrom(QUdpSocket &socket, const QByteArray &answer)
{
    QCOMPARE(socket.writeDatagram(answer, QHostAddress::LocalHost, m_clientPort),
             qint64(answer.size()));
}

void tst_UDPClient::destination_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("lookedUp");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("LOCALHOST") << "LOCALHOST" << 5 << none << "127.0.0.1" << QString();
    QTest::newRow("localhost in lower case")
            << "localhost" << 5 << none << "127.0.0.1" << QString();
    QTest::newRow("localhost in mixed case")
            << "LocalHost" << 5 << none << "127.0.0.1" << QString();
    QTest::newRow("dotted address") << "127.0.0.2" << 5 << none << "127.0.0.2" << QString();
    QTest::newRow("dotted address with leading zeros")
            << "127.000.000.003" << 5 << none << "127.0.0.3" << QString();
    QTest::newRow("name: first address of the lookup")
            << "peer" << 5 << QStringList {"peer"} << "127.0.0.3" << QString();
    QTest::newRow("part over 255 goes to the lookup")
            << "192.168.0.256" << 5 << QStringList {"192.168.0.256"} << QString()
            << "Socket Error # 11001\r\nHost not found.";
    QTest::newRow("five parts go to the lookup")
            << "127.0.0.2.1" << 5 << QStringList {"127.0.0.2.1"} << QString()
            << "Socket Error # 11001\r\nHost not found.";
    QTest::newRow("empty host: this computer")
            << "" << 5 << QStringList {"fakehost"} << "127.0.0.4" << QString();
    QTest::newRow("text of 10500 bytes")
            << "127.0.0.1" << 10500 << none << "127.0.0.1" << QString();
    QTest::newRow("text of 10501 bytes")
            << "127.0.0.1" << 10501 << none << QString() << "Package Size Too Big.";
}

void tst_UDPClient::destination()
{
    QFETCH(QString, host);
    QFETCH(int, size);
    QFETCH(QStringList, lookedUp);
    QFETCH(QString, destination);
    QFETCH(QString, error);

    FakeHostLookup fake;
    fake.known.insert(QStringLiteral("peer"), {"127.0.0.3", "127.0.0.2"});
    // This computer as the lookup of its own name sees it: loopback only, and the default
    // route on an interface whose address stands in for the LAN address here.
    fake.known.insert(fake.name, {"127.0.1.1"});
    fake.route = QStringLiteral("127.0.0.4");

    // One receiver on each loopback address, all on the same port.
    std::vector<std::unique_ptr<QUdpSocket>> receivers;
    quint16 port = 0;
    for (const char *address : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        receivers.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(receivers.back()->bind(QHostAddress(QString::fromLatin1(address)), port));
        port = receivers.back()->localPort();
    }

    const QByteArray text(size, 'm');
    m_client->Host = host;
    m_client->Port = port;
    QCOMPARE(errorOf([&] { m_client->SendText(text); }), error);
    QCOMPARE(fake.asked, lookedUp);
    if (destination.isEmpty())
        return;
    for (const auto &r : receivers) {
        if (r->localAddress().toString() != destination)
            continue;
        QVERIFY(r->waitForReadyRead(5000));
        QCOMPARE(r->receiveDatagram().data(), text);
    }
    QCoreApplication::processEvents();
    for (const auto &r : receivers)
        QVERIFY2(!r->hasPendingDatagrams(), qPrintable(r->localAddress().toString()));
}

void tst_UDPClient::answer_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("OK") << QByteArray("OK") << QByteArray("OK") << QString();
    QTest::newRow("fault") << QByteArray("fault") << QByteArray("fault") << QString();
    QTest::newRow("empty answer") << QByteArray() << QByteArray() << QString();
    QTest::newRow("answer of 10500 bytes")
            << QByteArray(10500, 'a') << QByteArray(10500, 'a') << QString();
    QTest::newRow("answer of 10501 bytes") << QByteArray(10501, 'a') << QByteArray()
                                           << "Socket Error # 10040\r\nMessage too long.";
}

void tst_UDPClient::answer()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    QFETCH(QString, error);

    QVERIFY(sendToPeer("hello"));
    answerFrom(*m_peer, sent);
    m_client->ReceiveTimeout = 5000;
    QByteArray got;
    QCOMPARE(errorOf([&] { got = m_client->ReceiveText(); }), error);
    QCOMPARE(got, expected);

    // Whatever the answer was, the socket is ready for the next exchange.
    answerFrom(*m_peer, "OK");
    QCOMPARE(m_client->ReceiveText(), QByteArray("OK"));
}

void tst_UDPClient::lateAnswerStaysQueued()
{
    QVERIFY(sendToPeer("hello"));
    m_client->ReceiveTimeout = 100;
    QCOMPARE(m_client->ReceiveText(), QByteArray());

    answerFrom(*m_peer, "late");
    m_client->ReceiveTimeout = 5000;
    QCOMPARE(m_client->ReceiveText(), QByteArray("late"));
}

void tst_UDPClient::answerFromAnotherAddress()
{
    QVERIFY(sendToPeer("hello"));
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    answerFrom(other, "OK");
    m_client->ReceiveTimeout = 5000;
    QCOMPARE(m_client->ReceiveText(), QByteArray("OK"));
}

void tst_UDPClient::discardPending()
{
    QVERIFY(sendToPeer("hello"));
    answerFrom(*m_peer, "stale 1");
    answerFrom(*m_peer, "stale 2");
    // An error report about a message to a closed port waits as well.
    quint16 closedPort;
    {
        QUdpSocket gone;
        QVERIFY(gone.bind(QHostAddress::LocalHost, 0));
        closedPort = gone.localPort();
    }
    m_client->Port = closedPort;
    m_client->SendText("nobody");
    QCOMPARE(m_client->DiscardPending(), 2);

    m_client->ReceiveTimeout = 50;
    QCOMPARE(errorOf([&] { QCOMPARE(m_client->ReceiveText(), QByteArray()); }), QString());
}

void tst_UDPClient::portUnreachable()
{
    quint16 closedPort;
    {
        QUdpSocket gone;
        QVERIFY(gone.bind(QHostAddress::LocalHost, 0));
        closedPort = gone.localPort();
    }
    m_client->Port = closedPort;
    m_client->SendText("anyone there?");
    m_client->ReceiveTimeout = 5000;
    int code = 0;
    try {
        m_client->ReceiveText();
    } catch (const SocketError &e) {
        code = e.code();
    }
    QCOMPARE(code, int(SocketError::ConnectionRefused));

    // The report is taken whole: the next wait neither throws again nor wakes for nothing,
    // and the next exchange works.
    m_client->ReceiveTimeout = 100;
    QCOMPARE(m_client->ReceiveText(), QByteArray());
    m_client->Port = m_peer->localPort();
    QVERIFY(sendToPeer("hello"));
    answerFrom(*m_peer, "OK");
    m_client->ReceiveTimeout = 5000;
    QCOMPARE(m_client->ReceiveText(), QByteArray("OK"));
}

void tst_UDPClient::timerKeepsFiring()
{
    QVERIFY(sendToPeer("hello"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 10)
            answerFrom(*m_peer, "OK");
    });
    timer.start();
    m_client->ReceiveTimeout = 5000;
    QCOMPARE(m_client->ReceiveText(), QByteArray("OK"));
    QVERIFY(ticks >= 10);
}

void tst_UDPClient::handlerTimeNotCounted_data()
{
    QTest::addColumn<bool>("modal");
    QTest::newRow("handler that blocks") << false;
    QTest::newRow("modal box open during the wait") << true;
}

void tst_UDPClient::handlerTimeNotCounted()
{
    QFETCH(bool, modal);

    QVERIFY(sendToPeer("hello"));
    // The wait allows 300 ms; a handler takes 700 ms of it, and the answer comes 50 ms after
    // the handler has returned, well within the 300 ms of real waiting.
    bool handlerDone = false;
    QTimer::singleShot(20, this, [&] {
        if (modal) {
            QEventLoop box;
            QTimer::singleShot(700, &box, &QEventLoop::quit);
            box.exec();
        } else {
            QThread::msleep(700);
        }
        handlerDone = true;
        QTimer::singleShot(50, this, [this] { answerFrom(*m_peer, "OK"); });
    });
    m_client->ReceiveTimeout = 300;
    QCOMPARE(m_client->ReceiveText(), QByteArray("OK"));
    QVERIFY(handlerDone);
}

void tst_UDPClient::nestedWait()
{
    // A send started inside the wait runs its own wait to the end first; the datagram that
    // arrives meanwhile is its answer, and the outer wait gets the one after.
    QVERIFY(sendToPeer("outer"));
    QByteArray inner;
    QTimer::singleShot(20, this, [&] {
        QVERIFY(sendToPeer("inner"));
        QTimer::singleShot(100, this, [this] { answerFrom(*m_peer, "first"); });
        inner = m_client->ReceiveText();
        QTimer::singleShot(50, this, [this] { answerFrom(*m_peer, "second"); });
    });
    m_client->ReceiveTimeout = 5000;
    QCOMPARE(m_client->ReceiveText(), QByteArray("second"));
    QCOMPARE(inner, QByteArray("first"));
}

void tst_UDPClient::destroyedDuringWait()
{
    // The window closing while a send waits takes the endpoint with it; the wait must end
    // without touching it again.
    UDPClient *client = m_client.release();
    QTimer::singleShot(20, this, [client] { delete client; });
    client->ReceiveTimeout = 5000;
    int code = 0;
    try {
        client->ReceiveText();
    } catch (const SocketError &e) {
        code = e.code();
    }
    QCOMPARE(code, 10004);
}

QTEST_GUILESS_MAIN(tst_UDPClient)
#include "tst_udpclient.moc"
