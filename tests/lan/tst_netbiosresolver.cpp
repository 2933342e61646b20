/*
 * Checks the NetBIOS name query builder, the answer parser and a full lookup over loopback.
 * nameQuery and parseAnswer are tested directly on byte strings. answerTo builds a response from a
 * real query, so the parser sees its own name and transaction id echoed back, and altered copies
 * of that answer supply the rejection cases. The loopback test runs resolveIPv4 on a worker thread
 * while a UDP socket on the main thread's event loop plays the name service.
 */
#include "platform/NetbiosResolver.h"

#include <QThread>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// Writes the value high byte first, the network order that every field of the packet uses.
void append16(QByteArray &data, quint16 value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xff));
}

struct NbEntry
{
    // Per-address flags word; the rows use 0x8000 to mark a group name, which the parser skips.
    quint16 flags;
    QByteArray address; // four bytes
};

// A positive name query response for the name encoded in `query`, as nmbd or Windows sends it.
QByteArray answerTo(const QByteArray &query, const QList<NbEntry> &entries, quint16 flags = 0x8500)
{
    QByteArray answer;
    // Reads the query's first two bytes as a big-endian id and writes them back unchanged, so the
    // transaction id matches the query.
    append16(answer, qFromBigEndian<quint16>(query.constData()));
    append16(answer, flags);
    append16(answer, 0);
    append16(answer, 1);
    append16(answer, 0);
    append16(answer, 0);
    // Copies the question name: one length byte 0x20, 32 encoded characters and the closing zero
    // byte, 34 bytes from just after the 12-byte header.
    answer += query.mid(12, 34);
    append16(answer, 0x0020);
    append16(answer, 0x0001);
    answer += QByteArray("\x00\x04\x93\xe0", 4); // TTL
    // Data length is six bytes per entry, a flags word plus four address bytes, so two entries
    // give 12.
    append16(answer, quint16(entries.size() * 6));
    for (const NbEntry &entry : entries) {
        append16(answer, entry.flags);
        answer += entry.address;
    }
    return answer;
}

const QByteArray Addr5("\x0a\x63\x00\x05", 4); // 10.99.0.5
const QByteArray Addr6("\x0a\x63\x00\x06", 4);

} // namespace

class tst_NetbiosResolver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nameQuery_data();
    void nameQuery();
    void parseAnswer_data();
    void parseAnswer();
    void resolveOverLoopback_data();
    void resolveOverLoopback();
};

void tst_NetbiosResolver::nameQuery_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encodedName"); // empty: no query is sent

    // "PC1" padded to 15 blanks plus suffix 0x00: P=0x50 -> "FA", C=0x43 -> "ED", 1=0x31 ->
    // "DB", blank=0x20 -> "CA", 0x00 -> "AA".
    const QByteArray pc1 = "FAEDDB" + QByteArray("CA").repeated(12) + "AA";
    QTest::newRow("upper case") << "PC1" << pc1;
    QTest::newRow("lower case is sent in upper case") << "pc1" << pc1;
    QTest::newRow("fifteen characters")
            << "ABCDEFGHIJKLMNO" << QByteArray("EBECEDEEEFEGEHEIEJEKELEMENEOEPAA");
    // One more than the fifteen characters that fit beside the suffix byte, so no query is built.
    QTest::newRow("sixteen characters") << "ABCDEFGHIJKLMNOP" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("DNS name") << "pc1.example.com" << QByteArray();
    QTest::newRow("wildcard") << "*" << QByteArray();
    QTest::newRow("control character") << "PC\x01" << QByteArray();
    QTest::newRow("non-ASCII") << QString::fromUtf8("ПК1") << QByteArray();
}

void tst_NetbiosResolver::nameQuery()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, encodedName);
    const QByteArray query = NetbiosResolver::nameQuery(0xbeef, name);
    if (encodedName.isEmpty()) {
        QVERIFY(query.isEmpty());
        return;
    }
    // Header: id 0xbeef, flags 0x0110, one question and three zero counts.
    QCOMPARE(query.left(12), QByteArray("\xbe\xef\x01\x10\x00\x01\x00\x00\x00\x00\x00\x00", 12));
    // Question: length byte 0x20, the 32 encoded characters, a zero terminator, then type 0x0020
    // and class 0x0001.
    QCOMPARE(query.mid(12), '\x20' + encodedName + QByteArray("\x00\x00\x20\x00\x01", 5));
}

void tst_NetbiosResolver::parseAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("address");

    // Each row's answer is parsed against this same PC2 query with id 0x1234, which parseAnswer
    // also receives.
    const QByteArray query = NetbiosResolver::nameQuery(0x1234, QStringLiteral("PC2"));
    const QByteArray good = answerTo(query, {{0x0000, Addr5}});

    QTest::newRow("positive answer") << good << "10.99.0.5";
    QTest::newRow("two addresses, first wins")
            << answerTo(query, {{0x0000, Addr5}, {0x0000, Addr6}}) << "10.99.0.5";
    QTest::newRow("group entry skipped")
            << answerTo(query, {{0x8000, Addr5}, {0x0000, Addr6}}) << "10.99.0.6";
    QTest::newRow("only a group name") << answerTo(query, {{0x8000, Addr5}}) << "";
    QTest::newRow("zero address skipped")
            << answerTo(query, {{0x0000, QByteArray(4, '\0')}, {0x0000, Addr6}}) << "10.99.0.6";
    QTest::newRow("no entries") << answerTo(query, {}) << "";
    // Only the transaction id bytes change, so the id alone must cause the rejection.
    QTest::newRow("other transaction") << QByteArray(good).replace(0, 2, "\x43\x21") << "";
    QTest::newRow("not a response") << answerTo(query, {{0, Addr5}}, 0x0500) << "";
    QTest::newRow("negative response (name error)") << answerTo(query, {{0, Addr5}}, 0x8503) << "";
    QTest::newRow("answer for another name")
            << answerTo(NetbiosResolver::nameQuery(0x1234, QStringLiteral("PC3")), {{0, Addr5}})
            << "";
    QTest::newRow("the query echoed back") << query << "";
    QTest::newRow("cut off in the address") << good.left(good.size() - 2) << "";
    QTest::newRow("cut off in the header") << good.left(7) << "";
    // The data length field sits eight bytes from the end of a one-entry answer; setting it to
    // 0x0100 claims 256 bytes where only six remain.
    QTest::newRow("data length past the end")
            << QByteArray(good).replace(good.size() - 8, 2, QByteArray("\x01\x00", 2)) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void tst_NetbiosResolver::parseAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, address);
    QCOMPARE(NetbiosResolver::parseAnswer(
                     answer, NetbiosResolver::nameQuery(0x1234, QStringLiteral("PC2"))),
             address);
}

void tst_NetbiosResolver::resolveOverLoopback_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("address");

    QTest::newRow("name that answers") << "pc2" << true << "10.99.0.5";
    QTest::newRow("name nobody has") << "pc9" << true << "";
    QTest::newRow("DNS name, not asked") << "pc2.lan" << false << "";
}

// A stand-in for the NetBIOS name service of a LAN: it answers for PC2 only, after a noise
// datagram, as a busy segment would deliver it.
void tst_NetbiosResolver::resolveOverLoopback()
{
    QFETCH(QString, name);
    QFETCH(bool, asked);
    QFETCH(QString, address);

    QUdpSocket service;
    // Port 0 takes any free loopback port, which is handed to the resolver below.
    QVERIFY(service.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    int queries = 0;
    connect(&service, &QUdpSocket::readyRead, this, [&] {
        while (service.hasPendingDatagrams()) {
            QByteArray query(int(service.pendingDatagramSize()), '\0');
            QHostAddress from;
            quint16 port = 0;
            service.readDatagram(query.data(), query.size(), &from, &port);
            ++queries;
            // Answers only an exact PC2 query that carries the datagram's own id, so the
            // lower-case "pc2" row passes only if the resolver sends the name in upper case.
            if (query
                != NetbiosResolver::nameQuery(qFromBigEndian<quint16>(query.constData()),
                                              QStringLiteral("PC2")))
                continue;
            // The resolver must read past this datagram, which is not a valid answer, to the real
            // answer that follows it.
            service.writeDatagram("noise", from, port);
            service.writeDatagram(answerTo(query, {{0, Addr5}}), from, port);
        }
    });

    NetbiosResolver resolver({{QHostAddress(QStringLiteral("127.0.0.1"))}, service.localPort()},
                             800);
    QString result = QStringLiteral("unset");
    // resolveIPv4 blocks, so it runs on its own thread, because the service's readyRead handler
    // needs the main thread's event loop to reply.
    std::unique_ptr<QThread> worker(QThread::create([&] { result = resolver.resolveIPv4(name); }));
    worker->start();
    // The macro keeps processing events while it polls, and that is what lets the service answer.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    QCOMPARE(result, address);
    // A DNS-style name must fail without any datagram reaching the service.
    QCOMPARE(queries > 0, asked);
}

QTEST_GUILESS_MAIN(tst_NetbiosResolver)
#include "tst_netbiosresolver.moc"
