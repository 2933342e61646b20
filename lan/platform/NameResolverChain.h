#pragma once

#include "NameResolver.h"

#include <memory>
#include <vector>

/**
 * Resolves a name by asking its steps in order. The first answer outside the loopback network
 * wins. A loopback answer (a host's own name in /etc/hosts) only counts when no later step has
 * a better one, since the other computers cannot reach this one at such an address.
 *
 * The steps are fixed at construction; resolveIPv4 is safe on several threads at once when
 * every step is.
 */
class NameResolverChain : public NameResolver
{
public:
    explicit NameResolverChain(std::vector<std::unique_ptr<NameResolver>> steps);

    QString resolveIPv4(const QString &hostName) override;

private:
    std::vector<std::unique_ptr<NameResolver>> m_steps;
};

/**
 * The resolver of the computer the program runs on: the system's lookup, then mDNS, and
 * whatever else the platform offers. Made on first use and shared by the whole process.
 */
std::shared_ptr<NameResolver> systemNameResolver();
