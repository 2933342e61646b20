/*
 * Checks TLAN, a list of groups and their computers, through a small script builder. Groups are
 * addressed by 1-based positions and computers by group name plus position. The rows pin down that
 * new entries go to the head of the list, that out-of-range positions and unknown groups give the
 * sentinel strings TLAN::NullPointer and TLAN::NoGroup, and that FreeLAN and move assignment leave
 * an empty list.
 */
#include "TLAN.h"

#include <QtTest>

// Builds a list from a compact script: "+G" adds group G, "G/C@ip" adds computer C to G.
static TLAN build(const QStringList &script)
{
    TLAN lan;
    lan.InitLAN();
    for (const QString &step : script) {
        if (step.startsWith(QLatin1Char('+'))) {
            lan.AddGroup(step.mid(1));
        } else {
            const int slash = step.indexOf(QLatin1Char('/'));
            const int at = step.indexOf(QLatin1Char('@'));
            lan.AddComp(step.left(slash), step.mid(slash + 1, at - slash - 1), step.mid(at + 1));
        }
    }
    return lan;
}

class tst_TLAN : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groups_data();
    void groups();
    void computers_data();
    void computers();
    void freeLAN();
    void takeOver();
};

void tst_TLAN::groups_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("names"); // GroupName(1..GroupCount)

    QTest::newRow("empty list") << QStringList() << QStringList();
    // Each AddGroup goes to the head, so position 1 is the last group added.
    QTest::newRow("head first") << QStringList {"+A", "+B", "+C"} << QStringList {"C", "B", "A"};
    QTest::newRow("duplicate names kept") << QStringList {"+W", "+W"} << QStringList {"W", "W"};
    QTest::newRow("empty name") << QStringList {"+"} << QStringList {""};
}

void tst_TLAN::groups()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, names);

    const TLAN lan = build(script);
    QCOMPARE(lan.GroupCount(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(lan.GroupName(i + 1), names[i]);
    // Positions start at 1; 0, negatives and one past the count all give an empty name.
    QCOMPARE(lan.GroupName(0), QString());
    QCOMPARE(lan.GroupName(-1), QString());
    QCOMPARE(lan.GroupName(names.size() + 1), QString());
}

void tst_TLAN::computers_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");

    const QStringList abc {"+W", "W/\\\\A@10.0.0.1", "W/\\\\B@10.0.0.2", "W/\\\\C@10.0.0.3"};
    QTest::newRow("first is the last added") << abc << "W" << 3 << 1 << "\\\\C"
                                             << "10.0.0.3";
    QTest::newRow("last is the first added") << abc << "W" << 3 << 3 << "\\\\A"
                                             << "10.0.0.1";
    // Within an existing group, a position outside 1..count gives TLAN::NullPointer for both name
    // and address.
    QTest::newRow("position 0") << abc << "W" << 3 << 0 << TLAN::NullPointer << TLAN::NullPointer;
    QTest::newRow("position past the end")
            << abc << "W" << 3 << 4 << TLAN::NullPointer << TLAN::NullPointer;
    QTest::newRow("group without computers")
            << QStringList {"+W"} << "W" << 0 << 1 << TLAN::NullPointer << TLAN::NullPointer;
    // An unknown group gives count -1 and TLAN::NoGroup; the next row shows that group names match
    // case-sensitively.
    QTest::newRow("no such group") << abc << "X" << -1 << 1 << TLAN::NoGroup << TLAN::NoGroup;
    QTest::newRow("group name in other case")
            << QStringList {"+WORK"} << "work" << -1 << 1 << TLAN::NoGroup << TLAN::NoGroup;
    // AddComp into a group that does not exist adds the computer nowhere.
    QTest::newRow("computer for a missing group is dropped")
            << QStringList {"+W", "X/\\\\A@1.2.3.4"} << "W" << 0 << 1 << TLAN::NullPointer
            << TLAN::NullPointer;
    QTest::newRow("unresolved computer has an empty address")
            << QStringList {"+W", "W/\\\\A@"} << "W" << 1 << 1 << "\\\\A"
            << "";
    // With two groups named W, AddComp and the lookups reach the head one, which was added last,
    // so only B is seen.
    QTest::newRow("two groups of one name: the head one gets the computer")
            << QStringList {"+W", "W/\\\\A@1.1.1.1", "+W", "W/\\\\B@2.2.2.2"} << "W" << 1 << 1
            << "\\\\B"
            << "2.2.2.2";
}

void tst_TLAN::computers()
{
    QFETCH(QStringList, script);
    QFETCH(QString, group);
    QFETCH(int, count);
    QFETCH(int, k);
    QFETCH(QString, name);
    QFETCH(QString, ip);

    const TLAN lan = build(script);
    QCOMPARE(lan.CompCount(group), count);
    QCOMPARE(lan.CompName(group, k), name);
    QCOMPARE(lan.CompIP(group, k), ip);
}

void tst_TLAN::freeLAN()
{
    TLAN lan = build({"+A", "A/\\\\X@1.2.3.4", "+B"});
    lan.FreeLAN();
    QCOMPARE(lan.GroupCount(), 0);
    // After FreeLAN the group is gone, so the count is -1 rather than 0.
    QCOMPARE(lan.CompCount("A"), -1);
    lan.FreeLAN(); // on an empty list: nothing happens
    QCOMPARE(lan.GroupCount(), 0);
}

void tst_TLAN::takeOver()
{
    TLAN scanned = build({"+A", "A/\\\\X@1.2.3.4"});
    TLAN published;
    published = std::move(scanned);
    QCOMPARE(published.GroupName(1), QString("A"));
    QCOMPARE(published.CompIP("A", 1), QString("1.2.3.4"));
    // Move assignment leaves the source with no groups.
    QCOMPARE(scanned.GroupCount(), 0);
}

QTEST_GUILESS_MAIN(tst_TLAN)
#include "tst_tlan.moc"
