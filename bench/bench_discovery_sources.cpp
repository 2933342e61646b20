// How long each way of finding the LAN's computers takes, alone and all side by side, and a
// whole scan with name resolution. Run on a host of a namespace LAN (bench_windows_lan.sh), or
// on a real LAN. Rounds run the measurements in turns, so that the medians are side by side.
// Usage: bench_discovery_sources [ROUNDS]    (default 7)

#include "TLAN.h"
#include "platform/AvahiDiscoverySource.h"
#include "platform/DiscoveryNetEnum.h"
#include "platform/DiscoverySources.h"
#include "platform/SmbBrowseSource.h"
#include "platform/WsDiscoverySource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Figure
{
    std::vector<qint64> ms;
    int found = -1; // what the last round found
};

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

// The program scans on a worker thread; so does the benchmark.
qint64 timeOnWorker(const std::function<int()> &work, int *found)
{
    QElapsedTimer timer;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        timer.start();
        *found = work();
    }));
    worker->start();
    worker->wait();
    return timer.elapsed();
}

int countComputers(const TLAN &lan)
{
    int n = 0;
    for (int i = 1; i <= lan.GroupCount(); ++i)
        n += std::max(0, lan.CompCount(lan.GroupName(i)));
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    const std::vector<std::pair<const char *, std::function<int()>>> cases {
            {"dns-sd alone",
             [] { return int(AvahiDiscoverySource().discover(DiscoveryTimeoutMs).size()); }},
            {"ws-discovery alone",
             [] { return int(WsDiscoverySource().discover(DiscoveryTimeoutMs).size()); }},
            {"smb alone",
             [] { return int(SmbBrowseSource().discover(DiscoveryTimeoutMs).size()); }},
            {"all sources side by side",
             [] {
                 DiscoveryNetEnum netEnum(
                         createDiscoverySources, [] { return true; }, DiscoveryTimeoutMs);
                 NetEnumHandle handle {};
                 if (netEnum.openEnum(nullptr, &handle) != NetStatus::NoError)
                     return 0;
                 int groups = 0;
                 NetResource entry;
                 while (netEnum.enumResource(handle, &entry) == NetStatus::NoError)
                     ++groups;
                 netEnum.closeEnum(handle);
                 return groups;
             }},
            {"ScanLAN (all sources, names resolved)",
             [] {
                 TLAN lan;
                 return lan.ScanLAN() ? countComputers(lan) : 0;
             }},
    };

    std::map<int, Figure> figures;
    for (int round = 0; round < rounds; ++round) {
        for (int c = 0; c < int(cases.size()); ++c) {
            int found = 0;
            figures[c].ms.push_back(timeOnWorker(cases[c].second, &found));
            figures[c].found = found;
        }
    }
    std::printf("discovery bound %d ms, %d rounds\n", DiscoveryTimeoutMs, rounds);
    for (int c = 0; c < int(cases.size()); ++c) {
        std::printf("%-40s median %5lld ms, found %d%s\n", cases[c].first, median(figures[c].ms),
                    figures[c].found, c == 3 ? " workgroups" : " computers");
    }
    const qint64 slowest
            = std::max({median(figures[0].ms), median(figures[1].ms), median(figures[2].ms)});
    if (slowest > 0)
        std::printf("side by side / slowest alone: %.2f\n",
                    double(median(figures[3].ms)) / double(slowest));
    return 0;
}
