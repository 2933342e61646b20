#include "TLAN.h"
#include "platform/NetbiosResolver.h"
#include "platform/SmbBrowseSource.h"
#include "platform/WsDiscoverySource.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

/**
 * Runs on the client host of a LAN of network namespaces that windows_lan.sh builds: two
 * Windows-like hosts (wsdd, nmbd and smbd, no copy of this program) in workgroup TESTGROUP,
 * named in PARLANE_TEST_LAN as "NAME=ADDRESS NAME=ADDRESS". The client has no DNS and an
 * /etc/hosts without them, so their names are NetBIOS names only. It runs avahi-daemon, so
 * DNS-SD and mDNS are asked too and find nothing.
 */
class tst_WindowsLan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void eachSourceListsBothComputers_data();
    void eachSourceListsBothComputers();
    void netbiosFindsNetbiosOnlyName_data();
    void netbiosFindsNetbiosOnlyName();
    void allSourcesListEachComputerOnce();

private:
    QHash<QString, QString> m_hosts; // NetBIOS name -> address
};

namespace {

const QString Group = QStringLiteral("TESTGROUP");

template<typename T> T onWorker(const std::function<T()> &work)
{
    T result {};
    std::unique_ptr<QThread> worker(QThread::create([&] { result = work(); }));
    worker->start();
    worker->wait();
    return result;
}

} // namespace

void tst_WindowsLan::initTestCase()
{
    const QString lan = qEnvironmentVariable("PARLANE_TEST_LAN");
    if (lan.isEmpty())
        QSKIP("needs the namespace LAN of windows_lan.sh");
    for (const QString &host : lan.split(u' ', Qt::SkipEmptyParts))
        m_hosts.insert(host.section(u'=', 0, 0), host.section(u'=', 1));
    QCOMPARE(m_hosts.size(), 2);
}

void tst_WindowsLan::eachSourceListsBothComputers_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("hasAddresses");
    QTest::addColumn<int>("waitS"); // the SMB browse master is elected 24-30 s after start

    QTest::newRow("ws-discovery") << "ws-discovery" << true << 20;
    QTest::newRow("smb") << "smb" << false << 120;
}

void tst_WindowsLan::eachSourceListsBothComputers()
{
    QFETCH(QString, source);
    QFETCH(bool, hasAddresses);
    QFETCH(int, waitS);

    std::unique_ptr<DiscoverySource> discovery;
    if (source == QLatin1String("smb"))
        discovery = std::make_unique<SmbBrowseSource>();
    else
        discovery = std::make_unique<WsDiscoverySource>();

    QList<DiscoveredComputer> found;
    QElapsedTimer waited;
    waited.start();
    qint64 lastScanMs = 0;
    for (;;) {
        QElapsedTimer scan;
        scan.start();
        found = onWorker<QList<DiscoveredComputer>>([&] { return discovery->discover(3000); });
        lastScanMs = scan.elapsed();
        if (found.size() >= 2 || waited.elapsed() > waitS * 1000)
            break;
        QThread::msleep(1000);
    }
    qInfo("%s: %lld ms for the last scan, %lld s until both computers were listed",
          qPrintable(source), lastScanMs, waited.elapsed() / 1000);

    QStringList names;
    for (const DiscoveredComputer &computer : std::as_const(found)) {
        QCOMPARE(computer.workgroup, Group);
        names.append(computer.computer);
        QCOMPARE(computer.address, hasAddresses ? m_hosts.value(computer.computer) : QString());
    }
    names.sort();
    QCOMPARE(names, QStringList({"PC1", "PC2"}));
}

void tst_WindowsLan::netbiosFindsNetbiosOnlyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host"); // whose address comes back; empty for none

    QTest::newRow("PC1") << "PC1"
                         << "PC1";
    QTest::newRow("pc2 in lower case") << "pc2"
                                       << "PC2";
    QTest::newRow("the workgroup is no computer") << "TESTGROUP"
                                                  << "";
    QTest::newRow("name nobody has") << "PC9"
                                     << "";
}

void tst_WindowsLan::netbiosFindsNetbiosOnlyName()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    NetbiosResolver resolver;
    QCOMPARE(onWorker<QString>([&] { return resolver.resolveIPv4(name); }), m_hosts.value(host));
    // The same through the program's whole chain: the system, mDNS, then NetBIOS.
    const TLAN lan;
    QCOMPARE(onWorker<QString>([&] { return lan.NameToIP(QLatin1String("\\\\") + name); }),
             m_hosts.value(host));
}

// Runs after the browse master is known (the smb row above waited for it).
void tst_WindowsLan::allSourcesListEachComputerOnce()
{
    TLAN lan;
    QElapsedTimer scan;
    scan.start();
    QVERIFY(onWorker<bool>([&] { return lan.ScanLAN(); }));
    qInfo("ScanLAN with every source: %lld ms", scan.elapsed());

    QCOMPARE(lan.GroupCount(), 1);
    QCOMPARE(lan.GroupName(1), Group);
    QCOMPARE(lan.CompCount(Group), 2);
    QStringList computers;
    for (int k = 1; k <= 2; ++k)
        computers.append(lan.CompName(Group, k) + u'=' + lan.CompIP(Group, k));
    computers.sort();
    QCOMPARE(computers,
             QStringList({"\\\\PC1=" + m_hosts.value("PC1"), "\\\\PC2=" + m_hosts.value("PC2")}));
}

QTEST_GUILESS_MAIN(tst_WindowsLan)
#include "tst_windowslan.moc"
