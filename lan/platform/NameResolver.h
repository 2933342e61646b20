#pragma once

#include <QString>

/**
 * One step of turning a computer name into an IPv4 address: the system's lookup, mDNS,
 * NetBIOS. Blocking and bounded in time; safe to call from several threads at once.
 */
class NameResolver
{
public:
    virtual ~NameResolver() = default;

    /** The first IPv4 address of hostName as dotted text, or the empty text. */
    virtual QString resolveIPv4(const QString &hostName) = 0;
};
