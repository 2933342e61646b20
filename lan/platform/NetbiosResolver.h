#pragma once

#include "NameResolver.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

/**
 * Resolves a computer name by a NetBIOS name query: one broadcast datagram to UDP port 137 on
 * every LAN interface, and the first positive answer for that name wins. Finds the Windows
 * computers and Samba servers that have no DNS or mDNS name. Only names that NetBIOS can carry
 * (1 to 15 characters, no dot) are asked; anything else gives the empty text at once.
 */
class NetbiosResolver : public NameResolver
{
public:
    /** Where the query goes; the default is every LAN interface's broadcast address. */
    struct Targets
    {
        QList<QHostAddress> addresses;
        quint16 port = 137;
    };

    static constexpr int DefaultTimeoutMs = 1000;

    NetbiosResolver();
    explicit NetbiosResolver(const Targets &targets, int timeoutMs = DefaultTimeoutMs);

    /**
     * Blocking, at most timeoutMs milliseconds; safe on several threads at once (each call has
     * a socket of its own).
     */
    QString resolveIPv4(const QString &hostName) override;

    /**
     * The broadcast name query for the workstation name `name` with transaction `id`, or an
     * empty array when `name` is not a NetBIOS name.
     */
    static QByteArray nameQuery(quint16 id, const QString &name);

    /**
     * The first address of a unique name in a positive answer to `query`, as dotted text; the
     * empty text for anything else (another transaction or name, a negative or malformed
     * answer, a group name).
     */
    static QString parseAnswer(const QByteArray &answer, const QByteArray &query);

private:
    Targets m_targets;
    int m_timeoutMs;
};
