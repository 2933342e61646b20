#pragma once

#include "DiscoverySource.h"

#include <QHostAddress>
#include <QList>

/**
 * Finds the Windows computers of the LAN (and hosts that announce themselves the same way)
 * by WS-Discovery: a multicast Probe on every LAN interface, a Resolve for matches that carry
 * no address, then a WS-Transfer Get of each host's metadata, whose "Computer" element names
 * the computer and its workgroup or domain.
 *
 * Metadata is fetched only from the address that answered the Probe, by plain HTTP without
 * proxy or redirects; every answer is size-capped and every wait bounded by discover()'s
 * timeout. Malformed or hostile answers are dropped without a trace.
 */
class WsDiscoverySource : public DiscoverySource
{
public:
    /** Where the Probe goes and which local addresses it leaves from. */
    struct Endpoints
    {
        QHostAddress probeAddress {QStringLiteral("239.255.255.250")};
        quint16 probePort = 3702;
        /** Local IPv4 addresses to probe from; empty means every LAN interface that is up. */
        QList<QHostAddress> localAddresses;
    };

    WsDiscoverySource();
    explicit WsDiscoverySource(const Endpoints &endpoints);

    QString name() const override;

    /**
     * Blocking, at most about timeoutMs milliseconds: matches are collected for up to 2 s,
     * leaving the last 0.5 s of the timeout (at most half of it) to the Resolves and metadata
     * fetches, which start as matches arrive. Runs a local event loop; call it on a worker
     * thread.
     */
    QList<DiscoveredComputer> discover(int timeoutMs) override;

private:
    Endpoints m_endpoints;
};
