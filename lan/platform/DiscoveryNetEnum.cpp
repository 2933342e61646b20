/*
 * Serves the neighbourhood tree from discovery sources. Opening the top runs askSources, which
 * gives each source its own thread. merge then folds the answers into sorted workgroups, which are
 * kept in m_found and listed as domains. Opening a workgroup lists its computers from m_found
 * without asking again. Each open listing lives in m_listings under a new handle, with a cursor
 * that enumResource advances until closeEnum drops it. m_mutex guards m_found, m_listings and
 * m_nextHandle.
 */
#include "DiscoveryNetEnum.h"

#include <QSet>

#include <algorithm>
#include <thread>

DiscoveryNetEnum::DiscoveryNetEnum(SourceFactory sources, NetworkProbe networkProbe, int timeoutMs)
    : m_sources(std::move(sources)), m_networkProbe(std::move(networkProbe)), m_timeoutMs(timeoutMs)
{
}

std::vector<DiscoveredWorkgroup>
DiscoveryNetEnum::merge(const std::vector<QList<DiscoveredComputer>> &answers)
{
    std::vector<DiscoveredWorkgroup> groups;
    std::vector<QSet<QString>> seen; // per group: its computers' names folded to lower case
    for (const auto &answer : answers) {
        for (const DiscoveredComputer &c : answer) {
            // A nameless computer is skipped before its workgroup is made, so a workgroup only
            // appears once it has a named computer.
            if (c.computer.isEmpty())
                continue;
            const QString workgroup
                    = c.workgroup.isEmpty() ? QStringLiteral("WORKGROUP") : c.workgroup;
            // A linear search that keeps the first spelling met, e.g. "Home" then "HOME" give one
            // group named "Home".
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
                return g.name.compare(workgroup, Qt::CaseInsensitive) == 0;
            });
            if (group == groups.end()) {
                groups.push_back(DiscoveredWorkgroup {workgroup, {}});
                seen.emplace_back();
                group = groups.end() - 1;
            }
            // seen runs parallel to groups by index until the sorts below, so the group's offset
            // picks its name set.
            QSet<QString> &names = seen[size_t(group - groups.begin())];
            const QString key = c.computer.toLower();
            if (!names.contains(key)) {
                names.insert(key);
                group->computers.append(c.computer);
            }
        }
    }

    // Reverse order that ignores case, with exact text breaking ties so the order stays strict,
    // e.g. "bob" sorts before "Alice".
    const auto descending = [](const QString &a, const QString &b) {
        const int byLetters = a.compare(b, Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters > 0 : a > b;
    };
    for (DiscoveredWorkgroup &g : groups)
        std::sort(g.computers.begin(), g.computers.end(), descending);
    std::sort(groups.begin(), groups.end(),
              [&](const auto &a, const auto &b) { return descending(a.name, b.name); });
    return groups;
}

bool DiscoveryNetEnum::networkPresent()
{
    return m_networkProbe();
}

std::vector<QList<DiscoveredComputer>> DiscoveryNetEnum::askSources()
{
    std::vector<std::unique_ptr<DiscoverySource>> sources = m_sources();
    std::vector<QList<DiscoveredComputer>> answers(sources.size());
    std::vector<std::thread> threads;
    threads.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        // Each thread writes only its own slot answers[i], so no lock is needed; a source that
        // throws leaves its slot empty.
        threads.emplace_back([&, i] {
            // A source that breaks its promise not to throw loses its answer, not the program.
            try {
                answers[i] = sources[i]->discover(m_timeoutMs);
            } catch (...) {
            }
        });
    }
    // All threads must join before returning, since each lambda refers to sources, answers and
    // this.
    for (std::thread &t : threads)
        t.join();
    return answers;
}

NetStatus DiscoveryNetEnum::openEnum(const NetResource *container, NetEnumHandle *handle)
{
    QList<NetResource> entries;
    if (!container) {
        std::vector<DiscoveredWorkgroup> found = merge(askSources());
        // The top stays unopened and m_found keeps the previous answer.
        if (found.empty())
            return NetStatus::NoNetwork;
        for (const DiscoveredWorkgroup &g : found)
            entries.append(NetResource {NetDisplayType::Domain, g.name, std::nullopt});
        // m_found is replaced only after the slow asking, so the lock is never held while sources
        // run.
        QMutexLocker lock(&m_mutex);
        m_found = std::move(found);
    } else {
        QMutexLocker lock(&m_mutex);
        const QString name = container->remoteName.value_or(QString());
        const auto group = std::find_if(m_found.cbegin(), m_found.cend(), [&](const auto &g) {
            return g.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        // A workgroup opened before any successful top listing, or not of Domain type, gets
        // BadNetName.
        if (container->displayType != NetDisplayType::Domain || group == m_found.cend())
            return NetStatus::BadNetName;
        for (const QString &computer : group->computers) {
            entries.append(NetResource {NetDisplayType::Server, QStringLiteral("\\\\") + computer,
                                        std::nullopt});
        }
    }

    QMutexLocker lock(&m_mutex);
    *handle = m_nextHandle++;
    m_listings.emplace(*handle, std::make_pair(std::move(entries), 0));
    return NetStatus::NoError;
}

NetStatus DiscoveryNetEnum::enumResource(NetEnumHandle handle, NetResource *entry)
{
    QMutexLocker lock(&m_mutex);
    const auto listing = m_listings.find(handle);
    if (listing == m_listings.end())
        return NetStatus::BadNetName;
    auto &[entries, next] = listing->second;
    // With two entries the cursor gives entry 0, then entry 1, then NoMoreItems on every later
    // call.
    if (next >= entries.size())
        return NetStatus::NoMoreItems;
    *entry = entries[next++];
    return NetStatus::NoError;
}

void DiscoveryNetEnum::closeEnum(NetEnumHandle handle)
{
    QMutexLocker lock(&m_mutex);
    // An unknown or already closed handle erases nothing.
    m_listings.erase(handle);
}
