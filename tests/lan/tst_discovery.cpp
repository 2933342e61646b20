/*
 * Tests the discovery-based neighbourhood: how the computers reported by several sources are
 * merged into workgroups, a TLAN scan that runs through DiscoveryNetEnum, sources being asked side
 * by side, the empty case, the order in which a resolver chain asks its steps, and reading a
 * workgroup from smb.conf text. The computers() and describe() helpers turn compact text into
 * DiscoveredComputer lists and merged workgroups back into text, so each row can compare plain
 * strings. RendezvousSource pairs share two semaphores and only give results when both are asked
 * at the same time.
 */
#include "FakeDiscoverySource.h"
#include "FakeNameResolver.h"
#include "TLAN.h"
#include "platform/DiscoveryNetEnum.h"
#include "platform/LocalIdentity.h"
#include "platform/NameResolverChain.h"

#include <QSemaphore>
#include <QtTest>

// Registers the list type with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(QList<DiscoveredComputer>)

namespace {

// "WG/NAME@address" per computer; "/NAME" has no workgroup, "WG/" no name.
QList<DiscoveredComputer> computers(const QStringList &specs)
{
    QList<DiscoveredComputer> list;
    for (const QString &spec : specs) {
        const int slash = spec.indexOf(QLatin1Char('/'));
        const int at = spec.indexOf(QLatin1Char('@'));
        list << DiscoveredComputer {spec.left(slash),
                                    spec.mid(slash + 1, at < 0 ? -1 : at - slash - 1),
                                    at < 0 ? QString() : spec.mid(at + 1)};
    }
    return list;
}

// "WG: NAME NAME" per workgroup, in the order the neighbourhood lists them.
QStringList describe(const std::vector<DiscoveredWorkgroup> &groups)
{
    QStringList lines;
    for (const DiscoveredWorkgroup &g : groups)
        lines << (QStringList {g.name + QLatin1Char(':')} + g.computers).join(QLatin1Char(' '));
    return lines;
}

// Finds its computers only if its partner runs at the same time: each lets the other go, then
// waits for the other. Asked one after the other, the first gives up and finds nothing.
class RendezvousSource : public DiscoverySource
{
public:
    RendezvousSource(QSemaphore &mine, QSemaphore &partner, QList<DiscoveredComputer> found)
        : m_mine(mine), m_partner(partner), m_found(std::move(found))
    {
    }
    QString name() const override { return QStringLiteral("rendezvous"); }
    QList<DiscoveredComputer> discover(int timeoutMs) override
    {
        // Releasing its own semaphore before waiting lets a partner that is already waiting go on.
        // Asked one after the other, a gives its permit and then times out with nothing; b then
        // takes a's permit at once and returns pc2, so only one computer is found.
        m_mine.release();
        return m_partner.tryAcquire(1, timeoutMs) ? m_found : QList<DiscoveredComputer>();
    }

private:
    QSemaphore &m_mine;
    QSemaphore &m_partner;
    QList<DiscoveredComputer> m_found;
};

// Takes ownership of each raw pointer. Because the same a and b are passed on every call, a
// factory that ran twice would give them a second owner.
std::vector<std::unique_ptr<DiscoverySource>> sourcesOf(std::vector<DiscoverySource *> sources)
{
    std::vector<std::unique_ptr<DiscoverySource>> owned;
    for (DiscoverySource *s : sources)
        owned.emplace_back(s);
    return owned;
}

} // namespace

class tst_Discovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void merge_data();
    void merge();
    void scanThroughSources();
    void sourcesAskedSideBySide();
    void nothingFound();
    void resolverChain_data();
    void resolverChain();
    void sambaWorkgroup_data();
    void sambaWorkgroup();
};

// The rows pin the merge rules. Groups and computers come out in descending order, names are
// matched without regard to case and keep the spelling seen first, a missing workgroup becomes
// WORKGROUP, a computer without a name is dropped, and a workgroup left empty disappears.
void tst_Discovery::merge_data()
{
    QTest::addColumn<QList<QStringList>>("answers"); // one list per source
    QTest::addColumn<QStringList>("merged");

    QTest::newRow("one source, listed in descending order")
            << QList<QStringList> {{"LAB/pc1", "HOME/b", "LAB/pc2", "HOME/a"}}
            << QStringList {"LAB: pc2 pc1", "HOME: b a"};
    QTest::newRow("workgroup in other case is the same, spelled as first met")
            << QList<QStringList> {{"Lab/pc1"}, {"LAB/pc2", "lab/pc3"}}
            << QStringList {"Lab: pc3 pc2 pc1"};
    QTest::newRow("computer found by two sources is listed once")
            << QList<QStringList> {{"LAB/pc1@10.0.0.1"}, {"LAB/pc1"}, {"LAB/pc1@10.0.0.1"}}
            << QStringList {"LAB: pc1"};
    QTest::newRow("computer name in other case is the same computer")
            << QList<QStringList> {{"LAB/PC1"}, {"lab/pc1", "LAB/Pc1"}} << QStringList {"LAB: PC1"};
    QTest::newRow("one name in two workgroups is listed in each")
            << QList<QStringList> {{"A/pc1", "B/pc1"}} << QStringList {"B: pc1", "A: pc1"};
    QTest::newRow("computer without workgroup belongs to WORKGROUP")
            << QList<QStringList> {{"/pc1", "workgroup/pc2"}} << QStringList {"WORKGROUP: pc2 pc1"};
    QTest::newRow("computer without name is dropped")
            << QList<QStringList> {{"LAB/", "LAB/pc1"}, {"EMPTY/"}} << QStringList {"LAB: pc1"};
    QTest::newRow("nothing found") << QList<QStringList> {{}, {}} << QStringList();
}

void tst_Discovery::merge()
{
    QFETCH(QList<QStringList>, answers);
    QFETCH(QStringList, merged);

    std::vector<QList<DiscoveredComputer>> lists;
    for (const QStringList &answer : std::as_const(answers))
        lists.push_back(computers(answer));
    // Each source's answer becomes its own list, so duplicates and case clashes across sources
    // reach merge() as they would from real sources.
    QCOMPARE(describe(DiscoveryNetEnum::merge(lists)), merged);
}

void tst_Discovery::scanThroughSources()
{
    // Two sources that overlap, both counted: discovery runs once per scan, however many
    // workgroups are then listed.
    auto *a = new FakeDiscoverySource(QStringLiteral("a"),
                                      computers({"LAB/pc1", "home/pc3", "LAB/pc2"}));
    auto *b = new FakeDiscoverySource(QStringLiteral("b"), computers({"lab/PC2", "HOME/pc4"}));
    int made = 0;
    // The factory counts its calls. Checking made == 1 also ensures a and b are handed out only
    // once.
    auto net = std::make_shared<DiscoveryNetEnum>(
            [&] {
                ++made;
                return sourcesOf({a, b});
            },
            [] { return true; }, 500);
    auto resolver = std::make_shared<FakeNameResolver>();
    resolver->setAnswer(QStringLiteral("pc1"), QStringLiteral("10.0.0.1"));

    // The TLAN list is in ascending order, while merge() gives descending order. "home" keeps the
    // spelling of source a, which comes first, and pc2 keeps a's lower-case spelling over b's
    // "PC2".
    TLAN lan(net, resolver);
    QVERIFY(lan.ScanLAN());
    QCOMPARE(made, 1);
    QCOMPARE(lan.GroupCount(), 2);
    // The list shows groups and computers in ascending order.
    QCOMPARE(lan.GroupName(1), QStringLiteral("home"));
    QCOMPARE(lan.GroupName(2), QStringLiteral("LAB"));
    QCOMPARE(lan.CompCount("home"), 2);
    QCOMPARE(lan.CompName("home", 1), QStringLiteral("\\\\pc3"));
    QCOMPARE(lan.CompName("home", 2), QStringLiteral("\\\\pc4"));
    QCOMPARE(lan.CompCount("LAB"), 2);
    QCOMPARE(lan.CompName("LAB", 1), QStringLiteral("\\\\pc1"));
    QCOMPARE(lan.CompIP("LAB", 1), QStringLiteral("10.0.0.1"));
    QCOMPARE(lan.CompName("LAB", 2), QStringLiteral("\\\\pc2"));
    // Only pc1 has a resolver answer, so pc2 is listed with an empty address.
    QCOMPARE(lan.CompIP("LAB", 2), QString());

    // A workgroup the last answer did not hold cannot be listed.
    NetResource unknown {NetDisplayType::Domain, QStringLiteral("OTHER"), std::nullopt};
    NetEnumHandle handle = 0;
    // A workgroup named outside the last answer is refused with BadNetName rather than given an
    // empty listing.
    QCOMPARE(net->openEnum(&unknown, &handle), NetStatus::BadNetName);
}

void tst_Discovery::sourcesAskedSideBySide()
{
    QSemaphore first, second;
    auto *a = new RendezvousSource(first, second, computers({"LAB/pc1"}));
    auto *b = new RendezvousSource(second, first, computers({"LAB/pc2"}));
    // Both sources only succeed when they are asked together. A count of 2 therefore shows they
    // were asked side by side within the 5000 passed to the enum.
    DiscoveryNetEnum net([&] { return sourcesOf({a, b}); }, [] { return true; }, 5000);

    // The enum lives on the stack, so the shared_ptr has an empty deleter and TLAN never frees it.
    TLAN lan(std::shared_ptr<NetEnum>(&net, [](NetEnum *) {}),
             std::make_shared<FakeNameResolver>());
    QVERIFY(lan.ScanLAN());
    QCOMPARE(lan.CompCount("LAB"), 2);
}

void tst_Discovery::nothingFound()
{
    // Nothing found by anyone: no discovery service is there (our own copy would be found
    // otherwise), and the top of the neighbourhood cannot be listed.
    auto net = std::make_shared<DiscoveryNetEnum>(
            [] {
                // The "late" source holds a computer, but the test expects no result from it, so
                // the scan must still end with nothing.
                return sourcesOf({new FakeDiscoverySource(QStringLiteral("none"), {}),
                                  new FakeDiscoverySource(QStringLiteral("late"),
                                                          computers({"LAB/pc1"}), 10000)});
            },
            [] { return true; }, 50);
    NetEnumHandle handle = 0;
    // A null resource asks for the top of the neighbourhood, and with no computers found this
    // gives NoNetwork.
    QCOMPARE(net->openEnum(nullptr, &handle), NetStatus::NoNetwork);

    TLAN lan(net, std::make_shared<FakeNameResolver>());
    QVERIFY(!lan.ScanLAN());
    QCOMPARE(lan.GroupCount(), 0);
}

void tst_Discovery::resolverChain_data()
{
    QTest::addColumn<QStringList>("answers"); // of each step in turn
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("stepsAsked");

    // A loopback address is kept only as a fallback, so the chain goes on asking. The first
    // non-loopback answer stops it.
    QTest::newRow("first answer wins") << QStringList {"10.0.0.1", "10.0.0.2"} << "10.0.0.1" << 1;
    QTest::newRow("a step without answer passes on")
            << QStringList {"", "10.0.0.2"} << "10.0.0.2" << 2;
    QTest::newRow("a loopback answer yields to a later LAN answer")
            << QStringList {"127.0.1.1", "10.0.0.2"} << "10.0.0.2" << 2;
    QTest::newRow("a loopback answer stands when nothing better comes")
            << QStringList {"127.0.1.1", ""} << "127.0.1.1" << 2;
    QTest::newRow("no answer at all") << QStringList {"", ""} << "" << 2;
}

void tst_Discovery::resolverChain()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, address);
    QFETCH(int, stepsAsked);

    std::vector<std::unique_ptr<NameResolver>> steps;
    std::vector<FakeNameResolver *> fakes;
    for (const QString &answer : std::as_const(answers)) {
        auto step = std::make_unique<FakeNameResolver>();
        step->setAnswer(QStringLiteral("pc1"), answer);
        fakes.push_back(step.get());
        steps.push_back(std::move(step));
    }
    NameResolverChain chain(std::move(steps));

    QCOMPARE(chain.resolveIPv4(QStringLiteral("pc1")), address);
    // Steps up to stepsAsked are asked exactly once and later steps not at all. This shows the
    // chain stops as soon as it has a LAN answer.
    for (size_t i = 0; i < fakes.size(); ++i)
        QCOMPARE(fakes[i]->asked().size(), int(i) < stepsAsked ? 1 : 0);
}

void tst_Discovery::sambaWorkgroup_data()
{
    QTest::addColumn<QByteArray>("smbConf");
    QTest::addColumn<QString>("workgroup");

    QTest::newRow("plain") << QByteArray("[global]\n   workgroup = TESTGROUP\n") << "TESTGROUP";
    // Key and section names are matched without regard to case or blanks, while the value only
    // loses its outer blanks.
    QTest::newRow("key and section in any case, blanks inside the value kept")
            << QByteArray("[ Global ]\nWork Group=  Home Net \n") << "Home Net";
    QTest::newRow("only [global] counts")
            << QByteArray("[global]\nserver string = x\n[share]\nworkgroup = SHARE\n") << "";
    QTest::newRow("comment lines are skipped")
            << QByteArray("[global]\n# workgroup = A\n; workgroup = B\nworkgroup = C\n") << "C";
    QTest::newRow("continued line") << QByteArray("[global]\nworkgroup = \\\n  LAB\n") << "LAB";
    // Settings from a [global] section that is opened again still count, and the last one read
    // wins.
    QTest::newRow("a later line wins")
            << QByteArray("[global]\nworkgroup = A\n[printers]\n[global]\nworkgroup = B\n") << "B";
    QTest::newRow("Windows line ends") << QByteArray("[global]\r\nworkgroup = LAB\r\n") << "LAB";
    QTest::newRow("no workgroup") << QByteArray("[global]\nnetbios name = PC\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
}

void tst_Discovery::sambaWorkgroup()
{
    QFETCH(QByteArray, smbConf);
    QFETCH(QString, workgroup);
    // The global sambaWorkgroup() parses the raw bytes of the file, and an empty or missing
    // setting gives an empty string.
    QCOMPARE(::sambaWorkgroup(smbConf), workgroup);
}

QTEST_GUILESS_MAIN(tst_Discovery)
#include "tst_discovery.moc"
