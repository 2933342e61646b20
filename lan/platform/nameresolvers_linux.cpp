/*
 * Gives the process one shared name resolver: a chain of the system lookup, mDNS and NetBIOS
 * steps, in that order.
 */
#include "NameResolverChain.h"

#include "MdnsNameResolver.h"
#include "NetbiosResolver.h"
#include "SystemNameResolver.h"

std::shared_ptr<NameResolver> systemNameResolver()
{
    // Built on the first call only; every later call returns this same chain.
    static const std::shared_ptr<NameResolver> resolver = [] {
        std::vector<std::unique_ptr<NameResolver>> steps;
        steps.push_back(std::make_unique<SystemNameResolver>());
        steps.push_back(std::make_unique<MdnsNameResolver>());
        steps.push_back(std::make_unique<NetbiosResolver>());
        return std::make_shared<NameResolverChain>(std::move(steps));
    }();
    return resolver;
}
