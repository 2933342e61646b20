#pragma once

#include "NameResolver.h"

/**
 * Looks a bare computer name up as "NAME.local" through multicast DNS, by asking the avahi
 * daemon. Names with a dot are not its business and give the empty text at once, as does
 * everything when no daemon runs. Blocking, at most timeoutMs; any thread.
 */
class MdnsNameResolver : public NameResolver
{
public:
    explicit MdnsNameResolver(int timeoutMs = 1000);

    QString resolveIPv4(const QString &hostName) override;

private:
    int m_timeoutMs;
};
