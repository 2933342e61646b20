// How long the window stalls during a LAN scan. A fake neighbourhood of many computers, some of
// whose names resolve slowly, is walked by the real scan (TLAN::ScanLAN through a fake
// enumeration and resolver) on the real scan thread into a real tree widget, while
// a 10 ms timer on the main thread notes the longest gap between two of its runs. Two ways of
// finding the own computer are run side by side, alternating:
//   before  the names are resolved on the scan thread before the result step (the program's way);
//   inside  the result step resolves every name itself on the main thread.
//
//   bench_scanstall [computers 2000] [groups 50] [slow lookup ms 20] [runs per way 3]

#include "FakeNameResolver.h"
#include "FakeNetEnum.h"
#include "ScanView.h"
#include "TLanThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class TreeView : public ScanView
{
public:
    QTreeWidget tree;
    QLabel panel0, panel1;
    QToolButton refresh;
    QTreeWidgetItem *lastGroup = nullptr;

    void setScanStatus(const QString &text) override { panel0.setText(text); }
    void setOwnComputerLine(const QString &text) override { panel1.setText(text); }
    void setRefreshEnabled(bool enabled) override { refresh.setEnabled(enabled); }
    void clearTree() override
    {
        tree.clear();
        lastGroup = nullptr;
    }
    void addGroupNode(const QString &name) override
    {
        lastGroup = new QTreeWidgetItem(&tree, QStringList(name));
    }
    void addComputerNode(const QString &name) override
    {
        new QTreeWidgetItem(lastGroup, QStringList(name));
    }
    void expandTree() override { tree.expandAll(); }
};

struct Figures
{
    double longestGapMs;
    double totalMs;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int computers = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int groups = argc > 2 ? std::atoi(argv[2]) : 50;
    const int slowMs = argc > 3 ? std::atoi(argv[3]) : 20;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;

    // The neighbourhood: computers spread evenly over the groups; every tenth name is slow to
    // resolve. The own computer is PC0.
    auto netEnum = std::make_shared<FakeNetEnum>();
    auto resolver = std::make_shared<FakeNameResolver>();
    QList<NetResource> domains;
    std::vector<QStringList> members(size_t(std::max(groups, 1)));
    for (int c = 0; c < computers; ++c) {
        const QString name = QStringLiteral("PC%1").arg(c);
        members[size_t(c % groups)].append(name);
        resolver->setAnswer(
                name, QStringLiteral("10.%1.%2.%3").arg(c >> 16).arg((c >> 8) & 255).arg(c & 255),
                c % 10 == 9 ? slowMs : 0);
    }
    for (int g = 0; g < groups; ++g) {
        const QString group = QStringLiteral("GROUP%1").arg(g);
        domains.append(FakeNetEnum::domain(group));
        netEnum->setComputers(group, members[size_t(g)]);
    }
    netEnum->setEntries(FakeNetEnum::Root, domains);
    const QString own = QStringLiteral("10.0.0.0");

    const auto runPass = [&](bool resolveOnMainThread) {
        TLanThread::Network net;
        net.scan = [&] {
            TLAN list(netEnum, resolver);
            list.InitLAN();
            list.ScanLAN();
            return list;
        };
        net.nameToIP = [&](const QString &name) { return TLAN(netEnum, resolver).NameToIP(name); };
        net.localAddress = [&own] { return own; };
        net.resolveOnMainThread = resolveOnMainThread;

        TreeView view;
        TLanThread thread(&view, net);
        thread.start(QThread::IdlePriority);

        QElapsedTimer clock;
        qint64 lastTick = 0, longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            if (!thread.isScanning())
                app.quit();
        });
        clock.start();
        ticker.start();
        thread.refreshIfIdle();
        app.exec();
        const Figures f {longestGap / 1e6, clock.nsecsElapsed() / 1e6};
        if (view.tree.topLevelItemCount() != groups || !view.panel1.text().endsWith(own))
            std::fprintf(stderr, "warning: the pass did not show the expected result\n");
        return f;
    };

    std::printf("bench_scanstall: %d computers in %d groups, every 10th lookup %d ms, %d runs "
                "per way, alternating\n",
                computers, groups, slowMs, runs);
    std::vector<double> gapBefore, gapInside, totalBefore, totalInside;
    for (int r = 0; r < runs; ++r) {
        for (bool inside : {false, true}) {
            const Figures f = runPass(inside);
            std::printf("  run %d %-7s longest timer gap %8.1f ms   pass %8.1f ms\n", r + 1,
                        inside ? "inside" : "before", f.longestGapMs, f.totalMs);
            std::fflush(stdout);
            (inside ? gapInside : gapBefore).push_back(f.longestGapMs);
            (inside ? totalInside : totalBefore).push_back(f.totalMs);
        }
    }
    const double gb = median(gapBefore), gi = median(gapInside);
    const double tb = median(totalBefore), ti = median(totalInside);
    std::printf("median longest gap: before %.1f ms, inside %.1f ms (inside/before %.1fx); "
                "target: under 250 ms\n",
                gb, gi, gi / gb);
    std::printf("median pass time:   before %.1f ms, inside %.1f ms (inside/before %.2fx)\n", tb,
                ti, ti / tb);
    return 0;
}
