#pragma once

#include "DiscoverySource.h"
#include "NetEnum.h"

#include <QMutex>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** One workgroup as the merged discovery found it, with the bare names of its computers. */
struct DiscoveredWorkgroup
{
    QString name;
    QStringList computers;
};

/**
 * The neighbourhood as discovery sources find it: one network whose top lists each workgroup
 * as a domain, and each workgroup lists its computers as "\\NAME".
 *
 * Opening the top asks every source at once, each on a thread of its own, and merges their
 * answers: it takes about as long as the slowest source's bound. The workgroups opened after
 * that are served from that same answer, until the top is opened again. When no source finds
 * anything (no discovery service runs here; our own copy would be found otherwise), the top
 * cannot be opened.
 *
 * Safe on several threads at once.
 */
class DiscoveryNetEnum : public NetEnum
{
public:
    /** Makes the sources that one opening of the top asks. */
    using SourceFactory = std::function<std::vector<std::unique_ptr<DiscoverySource>>()>;
    /** Whether a network is present. */
    using NetworkProbe = std::function<bool()>;

    DiscoveryNetEnum(SourceFactory sources, NetworkProbe networkProbe, int timeoutMs);

    /**
     * Merges the answers of several sources, taken in the order given. Workgroups and the
     * computers of a workgroup are told apart without regard to letter case; each is kept once,
     * spelled as first met. A computer without a workgroup belongs to "WORKGROUP"; one without
     * a name is dropped. The result is sorted in descending order of name: a list that puts
     * each entry at its head shows them in ascending order.
     */
    static std::vector<DiscoveredWorkgroup>
    merge(const std::vector<QList<DiscoveredComputer>> &answers);

    bool networkPresent() override;
    NetStatus openEnum(const NetResource *container, NetEnumHandle *handle) override;
    NetStatus enumResource(NetEnumHandle handle, NetResource *entry) override;
    void closeEnum(NetEnumHandle handle) override;

private:
    std::vector<QList<DiscoveredComputer>> askSources();

    SourceFactory m_sources;
    NetworkProbe m_networkProbe;
    int m_timeoutMs;

    QMutex m_mutex;
    std::vector<DiscoveredWorkgroup> m_found; ///< the answer of the last opening of the top
    std::map<NetEnumHandle, std::pair<QList<NetResource>, int>> m_listings; ///< entries, next
    NetEnumHandle m_nextHandle = 1;
};
