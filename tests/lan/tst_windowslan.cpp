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
 * /etc/hosts without them, so their names are NetBIOS names only.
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

private:
    QHash<QString, QString> m_hosts; // NetBIOS name -> address
};

namespace {

const QString Group = QStringLiteral("TESTGROUP");

template<typename T>
T onWorker(const std::function<T()> &work)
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
    QCOMPARE(names, QStringList({ "PC1", "PC2" }));
}

void tst_WindowsLan::netbiosFindsNetbiosOnlyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host"); // whose address comes back; empty for none

    QTest::newRow("PC1") << "PC1" << "PC1";
    QTest::newRow("pc2 in lower case") << "pc2" << "PC2";
    QTest::newRow("the workgroup is no computer") << "TESTGROUP" << "";
    QTest::newRow("name nobody has") << "PC9" << "";
}

void tst_WindowsLan::netbiosFindsNetbiosOnlyName()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    NetbiosResolver resolver;
    const QString address = onWorker<QString>([&] { return resolver.resolveIPv4(name); });
    QCOMPARE(address, m_hosts.value(host));
}

QTEST_GUILESS_MAIN(tst_WindowsLan)
#include "tst_windowslan.moc"
