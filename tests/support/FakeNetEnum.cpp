/*
 * Serves a scripted network tree to code that lists containers through handles. openEnum records
 * every container asked for, then turns a scripted container into a new handle whose Listing keeps
 * the container name and a cursor. enumResource moves that cursor one entry per call until
 * NoMoreItems or a scripted failure, and closeEnum drops the handle. All state sits behind one
 * mutex, so several threads can list at once, and the fetch delay is slept outside that lock.
 */
#include "FakeNetEnum.h"

#include <QThread>

NetResource FakeNetEnum::domain(std::optional<QString> remoteName, std::optional<QString> comment)
{
    return NetResource {NetDisplayType::Domain, std::move(remoteName), std::move(comment)};
}

NetResource FakeNetEnum::computer(const QString &name)
{
    return NetResource {NetDisplayType::Server, QStringLiteral("\\\\") + name, std::nullopt};
}

NetResource FakeNetEnum::network(const QString &remoteName)
{
    return NetResource {NetDisplayType::Network, remoteName, std::nullopt};
}

void FakeNetEnum::setNetworkPresent(bool present)
{
    QMutexLocker lock(&m_mutex);
    m_networkPresent = present;
}

void FakeNetEnum::setEntries(const QString &container, const QList<NetResource> &entries)
{
    QMutexLocker lock(&m_mutex);
    m_entries.insert(container, entries);
}

void FakeNetEnum::setComputers(const QString &workgroup, const QStringList &names)
{
    QList<NetResource> entries;
    for (const QString &name : names)
        entries.append(computer(name));
    setEntries(workgroup, entries);
}

void FakeNetEnum::failOpen(const QString &container, NetStatus status)
{
    QMutexLocker lock(&m_mutex);
    m_openFailures.insert(container, status);
}

void FakeNetEnum::failAfter(const QString &container, int after, NetStatus status)
{
    QMutexLocker lock(&m_mutex);
    m_listFailures.insert(container, Failure {after, status});
}

void FakeNetEnum::setFetchDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_fetchDelayMs = ms;
}

QStringList FakeNetEnum::opened() const
{
    QMutexLocker lock(&m_mutex);
    return m_opened;
}

int FakeNetEnum::openListings() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_listings.size());
}

bool FakeNetEnum::networkPresent()
{
    QMutexLocker lock(&m_mutex);
    return m_networkPresent;
}

NetStatus FakeNetEnum::openEnum(const NetResource *container, NetEnumHandle *handle)
{
    // A null container means the top of the network, recorded as Root. A container without a
    // remote name is looked up under the empty name.
    const QString name = container ? container->remoteName.value_or(QString()) : Root;
    QMutexLocker lock(&m_mutex);
    m_opened.append(name);
    if (const auto failure = m_openFailures.constFind(name); failure != m_openFailures.cend())
        return *failure;
    // A container that was never given entries fails as an unknown network name, and no handle is
    // made for it.
    if (!m_entries.contains(name))
        return NetStatus::BadNetName;
    *handle = m_nextHandle++;
    // Handles count up from 1 and are never handed out twice by one fake, so a stale handle cannot
    // reach a newer listing.
    m_listings.emplace(*handle, Listing {name, 0});
    return NetStatus::NoError;
}

NetStatus FakeNetEnum::enumResource(NetEnumHandle handle, NetResource *entry)
{
    int delayMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        delayMs = m_fetchDelayMs;
    }
    if (delayMs > 0)
        QThread::msleep(ulong(delayMs));

    QMutexLocker lock(&m_mutex);
    const auto listing = m_listings.find(handle);
    if (listing == m_listings.end())
        return NetStatus::BadNetName;
    Listing &l = listing->second;
    // The failure applies once the cursor reaches `after`. With after = 2 the listing gives two
    // entries and then the status on every later call. If `after` equals the entry count, the
    // failure replaces NoMoreItems; if it is larger, it never fires.
    if (const auto failure = m_listFailures.constFind(l.container);
        failure != m_listFailures.cend() && l.next >= failure->after)
        return failure->status;
    // Looked up on each call, so calling setEntries after an open changes what that open listing
    // gives next.
    const QList<NetResource> &entries = m_entries[l.container];
    if (l.next >= entries.size())
        return NetStatus::NoMoreItems;
    *entry = entries[l.next++];
    return NetStatus::NoError;
}

void FakeNetEnum::closeEnum(NetEnumHandle handle)
{
    QMutexLocker lock(&m_mutex);
    // Erasing an unknown handle does nothing, and openListings() counts what remains.
    m_listings.erase(handle);
}
