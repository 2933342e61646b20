#pragma once

#include "NameResolver.h"

/**
 * The system's own lookup of a host name (getaddrinfo: /etc/hosts, DNS, and whatever else the
 * system is set up to ask). Blocking, for as long as the system takes; any thread.
 */
class SystemNameResolver : public NameResolver
{
public:
    QString resolveIPv4(const QString &hostName) override;
};
