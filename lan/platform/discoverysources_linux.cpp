#include "DiscoverySources.h"

#include "AvahiDiscoverySource.h"

std::vector<std::unique_ptr<DiscoverySource>> createDiscoverySources()
{
    std::vector<std::unique_ptr<DiscoverySource>> sources;
    sources.push_back(std::make_unique<AvahiDiscoverySource>());
    return sources;
}
