#include "ScanView.h"
#include "TLanThread.h"

#include <QHash>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <sched.h>
#include <stdexcept>

namespace {

// Records what a pass does to the window. Every call must come on the main thread.
class FakeView : public ScanView
{
public:
    QString status;
    QString ownLine = QStringLiteral("myhost - 10.0.0.9"); // the window's own line at start
    bool refreshEnabled = false; // disabled from the window's creation
    QStringList tree; // groups as "G", computers as "  G/C" under the last group
    int clears = 0;
    int offMainThreadCalls = 0;

    void setScanStatus(const QString &text) override
    {
        check();
        status = text;
    }
    void setOwnComputerLine(const QString &text) override
    {
        check();
        ownLine = text;
    }
    void setRefreshEnabled(bool enabled) override
    {
        check();
        refreshEnabled = enabled;
    }
    void clearTree() override
    {
        check();
        tree.clear();
        ++clears;
    }
    void addGroupNode(const QString &name) override
    {
        check();
        tree << name;
        m_group = name;
    }
    void addComputerNode(const QString &name) override
    {
        check();
        tree << QStringLiteral("  ") + name;
    }
    void expandTree() override { check(); }

private:
    void check()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offMainThreadCalls;
    }
    QString m_group;
};

// A neighbourhood described by a script of TLAN calls ("+G" adds group G, "G/C@ip" adds computer
// C with stored address ip), a resolver table, and optional gates that hold the scan or the
// lookup of one name until the test lets them go.
struct FakeNetwork
{
    QStringList script;
    QHash<QString, QString> addresses;
    QString local = QStringLiteral("10.0.0.9");
    bool localFails = false;

    QSemaphore scanGate;
    bool gateScan = false;
    QSemaphore lookupGate;
    QString gatedName;

    std::atomic<int> scans {0};
    std::atomic<int> lookups {0};
    std::atomic<int> scanPolicy {-1};
    std::atomic<bool> lookupOnMainThread {false};

    TLanThread::Network network(bool resolveOnMainThread = false)
    {
        TLanThread::Network n;
        n.scan = [this] {
            TLAN list;
            list.InitLAN();
            scanPolicy = sched_getscheduler(0);
            ++scans;
            if (gateScan)
                scanGate.acquire();
            for (const QString &step : std::as_const(script)) {
                if (step.startsWith(QLatin1Char('+'))) {
                    list.AddGroup(step.mid(1));
                    continue;
                }
                const int slash = step.indexOf(QLatin1Char('/'));
                const int at = step.indexOf(QLatin1Char('@'));
                list.AddComp(step.left(slash), step.mid(slash + 1, at < 0 ? -1 : at - slash - 1),
                             at < 0 ? QString() : step.mid(at + 1));
            }
            return list;
        };
        n.nameToIP = [this](const QString &name) {
            ++lookups;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                lookupOnMainThread = true;
            if (name == gatedName)
                lookupGate.acquire();
            return addresses.value(name);
        };
        n.localAddress = [this] {
            if (localFails)
                throw std::runtime_error("no address");
            return local;
        };
        n.resolveOnMainThread = resolveOnMainThread;
        return n;
    }
};

} // namespace

class tst_TLanThread : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstPassAndRefreshDuringPass();
    void listEmptyUntilTreeFilled();
    void passResult_data();
    void passResult();
    void abandon_data();
    void abandon();

private:
    // Starts the thread as the main window does, and asks for the first pass.
    void startThread(bool resolveOnMainThread = false);
    void finishPass();

    std::unique_ptr<FakeNetwork> m_net;
    std::unique_ptr<FakeView> m_view;
    std::unique_ptr<TLanThread> m_thread;
};

void tst_TLanThread::init()
{
    m_net = std::make_unique<FakeNetwork>();
    m_view = std::make_unique<FakeView>();
}

void tst_TLanThread::cleanup()
{
    // Let any held scan or lookup go, so that the thread can end.
    m_net->scanGate.release(100);
    m_net->lookupGate.release(100);
    m_thread.reset();
    QCOMPARE(m_view->offMainThreadCalls, 0);
    QVERIFY(!m_net->lookupOnMainThread);
    m_view.reset();
    m_net.reset();
}

void tst_TLanThread::startThread(bool resolveOnMainThread)
{
    m_thread = std::make_unique<TLanThread>(m_view.get(), m_net->network(resolveOnMainThread));
    m_thread->start(QThread::IdlePriority);
    QVERIFY(m_thread->refreshIfIdle());
}

void tst_TLanThread::finishPass()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_thread->isScanning(), 10000);
}

void tst_TLanThread::firstPassAndRefreshDuringPass()
{
    m_net->script = {"+WG", "WG/\\\\A", "WG/\\\\B"};
    m_net->addresses = {{"\\\\A", "10.0.0.1"}, {"\\\\B", "10.0.0.2"}};
    m_net->gatedName = QStringLiteral("\\\\A"); // hold the pass after the tree is filled
    startThread();

    QTRY_COMPARE(m_view->tree, QStringList({"WG", "  \\\\B", "  \\\\A"}));
    QCOMPARE(m_view->status, QStringLiteral("Start LAN scanning..."));
    QVERIFY(!m_view->refreshEnabled);
    QCOMPARE(m_net->scanPolicy.load(), SCHED_IDLE);

    // Refreshes during the pass are ignored: the tree keeps its nodes and nothing is queued.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!m_thread->refreshIfIdle());
    QCOMPARE(m_view->clears, 1);
    QCOMPARE(m_view->tree.size(), 3);

    m_net->lookupGate.release();
    finishPass();
    QCOMPARE(m_view->status, QStringLiteral("Total groups:1; Total comps:2"));
    QVERIFY(m_view->refreshEnabled);
    QVERIFY(!m_thread->isScanning());
    QCOMPARE(m_net->scans.load(), 1);

    // Idle again: the next refresh is taken at once, and runs exactly one more pass.
    m_net->gatedName.clear();
    QVERIFY(m_thread->refreshIfIdle());
    QCOMPARE(m_view->clears, 2);
    finishPass();
    QCOMPARE(m_net->scans.load(), 2);
    QCOMPARE(m_view->tree, QStringList({"WG", "  \\\\B", "  \\\\A"}));
}

void tst_TLanThread::listEmptyUntilTreeFilled()
{
    m_net->script = {"+WG", "WG/\\\\A@10.0.0.1"};
    startThread();
    finishPass();
    QCOMPARE(m_thread->LAN.CompIP("WG", 1), QStringLiteral("10.0.0.1"));

    // A reader during the next pass finds nothing until the new list is published whole.
    m_net->gateScan = true;
    m_net->script = {"+NEW", "NEW/\\\\B@10.0.0.2"};
    QVERIFY(m_thread->refreshIfIdle());
    QTRY_COMPARE(m_view->status, QStringLiteral("Start LAN scanning..."));
    QCOMPARE(m_thread->LAN.GroupCount(), 0);
    QCOMPARE(m_thread->LAN.CompCount("WG"), -1);

    m_net->scanGate.release();
    finishPass();
    QCOMPARE(m_thread->LAN.GroupCount(), 1);
    QCOMPARE(m_thread->LAN.CompIP("NEW", 1), QStringLiteral("10.0.0.2"));
}

void tst_TLanThread::passResult_data()
{
    QTest::addColumn<bool>("resolveOnMainThread");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("addresses"); // "name=address" as the resolver answers now
    QTest::addColumn<QString>("local"); // "!" when the own address cannot be had
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ownLine");

    const QString unchanged = QStringLiteral("myhost - 10.0.0.9");
    struct Row
    {
        const char *name;
        QStringList script, addresses;
        QString local;
        QStringList tree;
        QString status, ownLine;
    };
    const Row rows[] = {
            {"no network", {}, {}, "10.0.0.9", {}, "Total groups:0; Total comps:0", unchanged},
            {"own computer found",
             {"+WG", "WG/\\\\A", "WG/\\\\B"},
             {"\\\\A=10.0.0.1", "\\\\B=10.0.0.9"},
             "10.0.0.9",
             {"WG", "  \\\\B", "  \\\\A"},
             "Total groups:1; Total comps:2",
             "WG\\\\B - 10.0.0.9"},
            {"group without computers",
             {"+EMPTY", "+WG", "WG/\\\\A"},
             {},
             "10.0.0.9",
             {"WG", "  \\\\A", "EMPTY"},
             "Total groups:2; Total comps:1",
             unchanged},
            {"two groups of one name",
             {"+W", "+W", "W/\\\\A", "W/\\\\B"},
             {},
             "10.0.0.9",
             {"W", "  \\\\B", "  \\\\A", "W", "  \\\\B", "  \\\\A"},
             "Total groups:2; Total comps:4",
             unchanged},
            {"last own-computer match wins",
             {"+G1", "G1/\\\\X", "G1/\\\\P", "+G2", "G2/\\\\Y"},
             {"\\\\X=10.0.0.9", "\\\\P=10.0.0.1", "\\\\Y=10.0.0.9"},
             "10.0.0.9",
             {"G2", "  \\\\Y", "G1", "  \\\\P", "  \\\\X"},
             "Total groups:2; Total comps:3",
             "G1\\\\X - 10.0.0.9"},
            {"stored address not consulted",
             {"+WG", "WG/\\\\A@10.0.0.9"},
             {"\\\\A=10.0.0.7"},
             "10.0.0.9",
             {"WG", "  \\\\A"},
             "Total groups:1; Total comps:1",
             unchanged},
            {"unresolved computer is not this one",
             {"+WG", "WG/\\\\A"},
             {},
             "",
             {"WG", "  \\\\A"},
             "Total groups:1; Total comps:1",
             unchanged},
            {"own address fails",
             {"+WG", "WG/\\\\A"},
             {"\\\\A=10.0.0.9"},
             "!",
             {"WG", "  \\\\A"},
             "Total groups:1; Total comps:1",
             unchanged},
    };
    for (bool onMain : {false, true}) {
        for (const Row &r : rows) {
            const QByteArray name
                    = QByteArray(r.name) + (onMain ? " (lookups in the result step)" : "");
            QTest::newRow(name.constData()) << onMain << r.script << r.addresses << r.local
                                            << r.tree << r.status << r.ownLine;
        }
    }
}

void tst_TLanThread::passResult()
{
    QFETCH(bool, resolveOnMainThread);
    QFETCH(QStringList, script);
    QFETCH(QStringList, addresses);
    QFETCH(QString, local);
    QFETCH(QStringList, tree);
    QFETCH(QString, status);
    QFETCH(QString, ownLine);

    m_net->script = script;
    for (const QString &a : std::as_const(addresses))
        m_net->addresses.insert(a.section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1));
    m_net->localFails = local == QLatin1String("!");
    m_net->local = local;

    m_thread = std::make_unique<TLanThread>(m_view.get(), m_net->network(resolveOnMainThread));
    m_thread->start(QThread::IdlePriority);
    QVERIFY(m_thread->refreshIfIdle());
    finishPass();

    QCOMPARE(m_view->tree, tree);
    QCOMPARE(m_view->status, status);
    QCOMPARE(m_view->ownLine, ownLine);
    QVERIFY(m_view->refreshEnabled);
    // Each listed computer was looked up afresh once after the scan.
    QCOMPARE(m_net->lookups.load(), tree.filter(QRegularExpression("^  ")).size());
    if (resolveOnMainThread) // the lookups ran in the result step, on purpose
        m_net->lookupOnMainThread = false;
}

void tst_TLanThread::abandon_data()
{
    QTest::addColumn<QString>("holdAt"); // where the pass is held when the program ends
    QTest::newRow("first step not yet run") << QString();
    QTest::newRow("during the scan") << QStringLiteral("scan");
    QTest::newRow("during a lookup") << QStringLiteral("lookup");
}

void tst_TLanThread::abandon()
{
    QFETCH(QString, holdAt);

    m_net->script = {"+WG", "WG/\\\\A"};
    m_net->gateScan = holdAt == QLatin1String("scan");
    if (holdAt == QLatin1String("lookup"))
        m_net->gatedName = QStringLiteral("\\\\A");

    auto *view = new FakeView;
    m_thread = std::make_unique<TLanThread>(view, m_net->network());
    m_thread->start(QThread::IdlePriority);
    QVERIFY(m_thread->refreshIfIdle());
    if (holdAt == QLatin1String("scan"))
        QTRY_COMPARE(m_net->scans.load(), 1);
    else if (holdAt == QLatin1String("lookup"))
        QTRY_COMPARE(view->tree.size(), 2);

    // The end of the program: cut the thread off and free the window, with no waiting.
    m_thread->abandon();
    QVERIFY(!m_thread->refreshIfIdle());
    delete view; // a step that still reached it would be a use after free

    m_net->scanGate.release();
    m_net->lookupGate.release();
    QCoreApplication::sendPostedEvents();
    // Asleep until the process ends: an abandoned thread never runs its own teardown.
    QVERIFY(!m_thread->wait(QDeadlineTimer(200)));
    QVERIFY(m_thread->isScanning()); // the result step never ran

    m_thread.reset(); // joins, so everything the thread would still do is done
    QCoreApplication::sendPostedEvents();
    // No lookup was started after the cut.
    QCOMPARE(m_net->lookups.load(), holdAt == QLatin1String("lookup") ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_TLanThread)
#include "tst_tlanthread.moc"
