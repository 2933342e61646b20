#pragma once

#include "platform/NetEnum.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <map>

/**
 * A neighbourhood made up by a test: a tree of containers, each with its list of entries.
 * A container is known by its remote name; the top of the network by none. Opens can fail,
 * listings can fail part-way, and every open is recorded.
 *
 * Safe on several threads at once.
 */
class FakeNetEnum : public NetEnum
{
public:
    /** The name the record of opens uses for the top of the network. */
    static inline const QString Root = QStringLiteral("<root>");

    /** Entry helpers: a domain, a computer "\\name" and a container that is not a domain. */
    static NetResource domain(std::optional<QString> remoteName,
                              std::optional<QString> comment = std::nullopt);
    static NetResource computer(const QString &name);
    static NetResource network(const QString &remoteName);

    void setNetworkPresent(bool present);
    /** The entries that listing container gives (Root for the top), in order. */
    void setEntries(const QString &container, const QList<NetResource> &entries);
    /** Shorthand: the workgroup's entries are computers with these bare names. */
    void setComputers(const QString &workgroup, const QStringList &names);
    /** Opening container fails with status. */
    void failOpen(const QString &container, NetStatus status);
    /** Listing container fails with status after it has given `after` entries. */
    void failAfter(const QString &container, int after, NetStatus status);
    /** Every fetch of an entry takes this long (milliseconds). */
    void setFetchDelay(int ms);

    /** Containers opened so far, in order, failed opens included. */
    QStringList opened() const;
    /** Listings open right now; 0 once every open has been closed. */
    int openListings() const;

    bool networkPresent() override;
    NetStatus openEnum(const NetResource *container, NetEnumHandle *handle) override;
    NetStatus enumResource(NetEnumHandle handle, NetResource *entry) override;
    void closeEnum(NetEnumHandle handle) override;

private:
    struct Failure
    {
        int after = 0;
        NetStatus status = NetStatus::NoError;
    };
    struct Listing
    {
        QString container;
        int next = 0;
    };

    mutable QMutex m_mutex;
    bool m_networkPresent = true;
    int m_fetchDelayMs = 0;
    QHash<QString, QList<NetResource>> m_entries;
    QHash<QString, NetStatus> m_openFailures;
    QHash<QString, Failure> m_listFailures;
    QStringList m_opened;
    std::map<NetEnumHandle, Listing> m_listings;
    NetEnumHandle m_nextHandle = 1;
};
