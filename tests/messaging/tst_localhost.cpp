/*
 * Checks how LocalAddress picks this computer's address from what a FakeHostLookup reports. It
 * takes the first non-loopback address from the lookup of the host name, else the default route's
 * interface address, else the first interface up, else 127.0.0.1. Each row also checks that
 * exactly the host name is asked for, once, and that HostName returns it.
 */
#include "FakeHostLookup.h"
#include "LocalHost.h"

#include <QtTest>

class tst_LocalHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localAddress_data();
    void localAddress();
};

void tst_LocalHost::localAddress_data()
{
    QTest::addColumn<QStringList>("lookedUp");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("up");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    QTest::newRow("lookup order kept") << QStringList {"192.168.5.7", "10.0.0.9"} << "10.0.0.1"
                                       << QStringList {"10.0.0.1"} << "192.168.5.7";
    QTest::newRow("loopback answers skipped")
            << QStringList {"127.0.1.1", "127.0.0.1", "192.168.5.7"} << "10.0.0.1" << none
            << "192.168.5.7";
    QTest::newRow("only loopback: default route's interface")
            << QStringList {"127.0.1.1"} << "10.0.0.1" << QStringList {"172.16.0.9", "10.0.0.1"}
            << "10.0.0.1";
    QTest::newRow("name unknown: default route's interface")
            << none << "10.0.0.1" << none << "10.0.0.1";
    QTest::newRow("no default route: first interface up")
            << QStringList {"127.0.0.1"} << QString() << QStringList {"172.16.0.9", "10.0.0.1"}
            << "172.16.0.9";
    QTest::newRow("nothing but loopback")
            << QStringList {"127.0.1.1"} << QString() << none << "127.0.0.1";
}

void tst_LocalHost::localAddress()
{
    QFETCH(QStringList, lookedUp);
    QFETCH(QString, route);
    QFETCH(QStringList, up);
    QFETCH(QString, expected);

    FakeHostLookup fake;
    fake.name = QStringLiteral("workstation");
    fake.known.insert(fake.name, lookedUp);
    fake.route = route;
    fake.up = up;

    QCOMPARE(LocalAddress(), expected);
    QCOMPARE(fake.asked, QStringList {QStringLiteral("workstation")});
    QCOMPARE(HostName(), QStringLiteral("workstation"));
}

QTEST_GUILESS_MAIN(tst_LocalHost)
#include "tst_localhost.moc"
