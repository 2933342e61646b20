/*
 * Tests TLAN's scan of a neighbourhood walked through FakeNetEnum, and its name-to-address lookup.
 * setUp() builds the fake enum and resolver from a short script, and describe() renders the
 * resulting list as text. Each scan row compares the result, the list, the order in which
 * containers were opened, and that no listing is left open.
 */
#include "FakeNameResolver.h"
#include "FakeNetEnum.h"
#include "TLAN.h"

#include <QtTest>

namespace {

// A neighbourhood from a compact script, one line per container or failure:
//   "root=D:A N:net1"  the top of the network lists domain A and the container net1;
//   "net1=D#Comment D C:pc1"  a domain named only by its comment, one with neither name, and
//                             the computer "\\pc1";
//   "!open=net1"  opening net1 fails;  "!after=net1:1"  listing net1 fails after 1 entry;
//   "nonet"  no network is present;  "+G"  the list already holds the group G.
struct Setup
{
    std::shared_ptr<FakeNetEnum> net = std::make_shared<FakeNetEnum>();
    std::shared_ptr<FakeNameResolver> resolver = std::make_shared<FakeNameResolver>();
    // Groups added to the list after InitLAN and before the scan, to test the scan on a list that
    // is not empty.
    QStringList existingGroups;
};

// A token that matches none of the domain or network prefixes is a computer named by everything
// after its first two characters. So "C:pc1" gives "pc1".
NetResource entryFrom(const QString &token)
{
    if (token == QLatin1String("D"))
        return FakeNetEnum::domain(std::nullopt);
    if (token.startsWith(QLatin1String("D#")))
        return FakeNetEnum::domain(std::nullopt, token.mid(2));
    if (token.startsWith(QLatin1String("D:")))
        return FakeNetEnum::domain(token.mid(2));
    if (token.startsWith(QLatin1String("N:")))
        return FakeNetEnum::network(token.mid(2));
    return FakeNetEnum::computer(token.mid(2));
}

Setup setUp(const QStringList &script)
{
    Setup s;
    // Every computer "\\pcN" resolves to 10.0.0.N; "\\ghost" does not resolve.
    for (int n = 1; n <= 9; ++n)
        s.resolver->setAnswer(QStringLiteral("pc%1").arg(n), QStringLiteral("10.0.0.%1").arg(n));
    for (const QString &line : script) {
        // Only the first '=' splits, so "B=" defines B as a container with no entries, which is
        // not the same as a container that was never set.
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (line == QLatin1String("nonet")) {
            s.net->setNetworkPresent(false);
        } else if (line.startsWith(QLatin1Char('+'))) {
            s.existingGroups << line.mid(1);
        } else if (key == QLatin1String("!open")) {
            s.net->failOpen(value == QLatin1String("root") ? FakeNetEnum::Root : value,
                            NetStatus(5));
        } else if (key == QLatin1String("!after")) {
            s.net->failAfter(value.section(QLatin1Char(':'), 0, 0),
                             value.section(QLatin1Char(':'), 1).toInt(), NetStatus(59));
        } else {
            QList<NetResource> entries;
            const QStringList tokens = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &token : tokens)
                entries << entryFrom(token);
            // An entry list with no tokens still registers the container, so opening it succeeds
            // and lists nothing.
            s.net->setEntries(key == QLatin1String("root") ? FakeNetEnum::Root : key, entries);
        }
    }
    return s;
}

// The list as "group: pc2@10.0.0.2 pc1@10.0.0.1" lines, in list order; a computer's
// backslashes are checked and left out.
QStringList describe(const TLAN &lan)
{
    QStringList lines;
    for (int i = 1; i <= lan.GroupCount(); ++i) {
        const QString group = lan.GroupName(i);
        QString line = group + QLatin1Char(':');
        for (int k = 1; k <= lan.CompCount(group); ++k) {
            const QString name = lan.CompName(group, k);
            // A name without the two leading backslashes is shown with '?', so a wrong prefix
            // makes the comparison fail visibly.
            line += QLatin1Char(' ')
                    + (name.startsWith(QLatin1String("\\\\")) ? name.mid(2)
                                                              : QLatin1Char('?') + name)
                    + QLatin1Char('@') + lan.CompIP(group, k);
        }
        lines << line;
    }
    return lines;
}

} // namespace

class tst_LanScan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scan_data();
    void scan();
    void nameToIP_data();
    void nameToIP();
};

void tst_LanScan::scan_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("opened");

    // Walk trace: root lists net and then TOP, and inside net are A, sub (holding C) and B.
    // Networks are opened during the walk and domains are met in the order A, C, B, TOP. Domains
    // are then opened, and groups listed, in the reverse order TOP, B, C, A, with computers
    // reversed as well (pc2 before pc1).
    QTest::newRow("groups come out in the reverse of the walk, at any depth")
            << QStringList {"root=N:net D:TOP",
                            "net=D:A N:sub D:B",
                            "sub=D:C",
                            "A=C:pc1 C:pc2",
                            "B=",
                            "C=C:pc3",
                            "TOP=C:pc4"}
            << true
            << QStringList {"TOP: pc4@10.0.0.4", "B:", "C: pc3@10.0.0.3",
                            "A: pc2@10.0.0.2 pc1@10.0.0.1"}
            << QStringList {"<root>", "net", "sub", "TOP", "B", "C", "A"};
    QTest::newRow("computer that does not resolve is kept without address")
            << QStringList {"root=D:W", "W=C:pc1 C:ghost"} << true
            << QStringList {"W: ghost@ pc1@10.0.0.1"} << QStringList {"<root>", "W"};
    QTest::newRow("domain without remote name is named by its comment")
            << QStringList {"root=D#Comment"} << true << QStringList {"Comment:"}
            << QStringList {"<root>", "Comment"};
    QTest::newRow("domain without remote name or comment has the empty name")
            << QStringList {"root=D"} << true << QStringList {":"} << QStringList {"<root>", ""};
    // By name, only the head group of the two can be reached.
    QTest::newRow("domain met twice: two groups, the head one with every computer twice")
            << QStringList {"root=D:W N:net", "net=D:W", "W=C:pc1 C:pc2"} << true
            << QStringList {"W: pc2@10.0.0.2 pc1@10.0.0.1 pc2@10.0.0.2 pc1@10.0.0.1",
                            "W: pc2@10.0.0.2 pc1@10.0.0.1 pc2@10.0.0.2 pc1@10.0.0.1"}
            << QStringList {"<root>", "net", "W", "W"};
    // The failed container still counts as opened, and the walk goes on to its next sibling.
    QTest::newRow("container that cannot be opened is skipped")
            << QStringList {"root=N:bad D:X N:good", "!open=bad", "good=D:Y"} << true
            << QStringList {"Y:", "X:"} << QStringList {"<root>", "bad", "good", "Y", "X"};
    // The listing of net stops after Y, so Z is never met or opened.
    QTest::newRow("container whose listing fails part-way keeps what came before")
            << QStringList {"root=N:net D:X", "net=D:Y D:Z", "!after=net:1"} << true
            << QStringList {"X:", "Y:"} << QStringList {"<root>", "net", "X", "Y"};
    // V cannot be opened but its group is still listed, empty. W keeps the two computers read
    // before its listing failed, in reverse order.
    QTest::newRow("group whose listing fails part-way keeps its first computers")
            << QStringList {"root=D:W D:V", "W=C:pc1 C:pc2 C:pc3", "!after=W:2", "!open=V"} << true
            << QStringList {"V:", "W: pc2@10.0.0.2 pc1@10.0.0.1"}
            << QStringList {"<root>", "V", "W"};
    QTest::newRow("walk without a domain gives an empty list")
            << QStringList {"root=N:net", "net="} << true << QStringList()
            << QStringList {"<root>", "net"};
    // When the top cannot be opened the scan reports failure and lists nothing.
    QTest::newRow("top that cannot be opened")
            << QStringList {"!open=root"} << false << QStringList() << QStringList {"<root>"};
    QTest::newRow("no network: nothing is opened") << QStringList {"nonet", "root=D:W", "W=C:pc1"}
                                                   << false << QStringList() << QStringList();
    // When the list already has a group, the scan returns false without opening anything and
    // leaves the existing group in place.
    QTest::newRow("list not empty: nothing changes")
            << QStringList {"+OLD", "root=D:W", "W=C:pc1"} << false << QStringList {"OLD:"}
            << QStringList();
}

void tst_LanScan::scan()
{
    QFETCH(QStringList, script);
    QFETCH(bool, result);
    QFETCH(QStringList, list);
    QFETCH(QStringList, opened);

    Setup s = setUp(script);
    TLAN lan(s.net, s.resolver);
    // The list is prepared with InitLAN before groups are added, as the program does before a
    // scan.
    lan.InitLAN();
    for (const QString &group : std::as_const(s.existingGroups))
        lan.AddGroup(group);

    QCOMPARE(lan.ScanLAN(), result);
    QCOMPARE(describe(lan), list);
    QCOMPARE(s.net->opened(), opened);
    // Every listing that was opened, including ones that failed part-way, must have been closed by
    // the end of the scan.
    QCOMPARE(s.net->openListings(), 0);
}

void tst_LanScan::nameToIP_data()
{
    QTest::addColumn<QString>("computerName");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("address");

    // Exactly two leading characters are dropped before the name is asked, whatever they are.
    // Names shorter than that are asked as the empty string.
    QTest::newRow("two backslashes and a name") << "\\\\PC1"
                                                << "PC1"
                                                << "10.1.1.1";
    QTest::newRow("no backslashes: two letters are lost") << "PC1"
                                                          << "1"
                                                          << "";
    QTest::newRow("any two leading characters are dropped") << "//PC1"
                                                            << "PC1"
                                                            << "10.1.1.1";
    QTest::newRow("two characters") << "\\\\"
                                    << ""
                                    << "";
    QTest::newRow("one character") << "P"
                                   << ""
                                   << "";
    QTest::newRow("empty name") << ""
                                << ""
                                << "";
    QTest::newRow("name that does not resolve") << "\\\\GHOST"
                                                << "GHOST"
                                                << "";
}

void tst_LanScan::nameToIP()
{
    QFETCH(QString, computerName);
    QFETCH(QString, asked);
    QFETCH(QString, address);

    auto resolver = std::make_shared<FakeNameResolver>();
    resolver->setAnswer(QStringLiteral("PC1"), QStringLiteral("10.1.1.1"));
    const TLAN lan(std::make_shared<FakeNetEnum>(), resolver);

    // Exactly one question reaches the resolver, and it carries the name left after the first two
    // characters are cut.
    QCOMPARE(lan.NameToIP(computerName), address);
    QCOMPARE(resolver->asked(), QStringList {asked});
    // Nothing is kept: the same name is asked afresh.
    QCOMPARE(lan.NameToIP(computerName), address);
    QCOMPARE(resolver->asked(), (QStringList {asked, asked}));
}

QTEST_GUILESS_MAIN(tst_LanScan)
#include "tst_lanscan.moc"
