#pragma once

#include <QList>
#include <QString>

/** One computer that a discovery source found on the LAN. */
struct DiscoveredComputer
{
    QString workgroup; ///< workgroup or domain, in the letter case the source reports
    QString computer; ///< the bare computer name, without backslashes
    QString address; ///< dotted IPv4 text, empty when the source did not learn one
};

/**
 * One way of finding the computers of the LAN: DNS-SD, WS-Discovery, SMB browse lists.
 * The neighbourhood enumeration asks all sources side by side and merges their answers.
 */
class DiscoverySource
{
public:
    virtual ~DiscoverySource() = default;

    /** A short name for logs and benchmarks ("dns-sd", "ws-discovery", "smb"). */
    virtual QString name() const = 0;

    /**
     * Blocking: finds the computers, taking at most about timeoutMs milliseconds. Called on a
     * worker thread (never the main thread), possibly while other sources run on theirs.
     * Keeps no state between calls, never throws, and gives an empty list when nothing answers.
     */
    virtual QList<DiscoveredComputer> discover(int timeoutMs) = 0;
};
