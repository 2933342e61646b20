/*
 * Builds the discovery sources for Linux: Avahi, WS-Discovery and SMB browsing, new on each call,
 * in that order, owned by the caller.
 */
#include "DiscoverySources.h"

#include "AvahiDiscoverySource.h"
#include "SmbBrowseSource.h"
#include "WsDiscoverySource.h"

std::vector<std::unique_ptr<DiscoverySource>> createDiscoverySources()
{
    std::vector<std::unique_ptr<DiscoverySource>> sources;
    sources.push_back(std::make_unique<AvahiDiscoverySource>());
    sources.push_back(std::make_unique<WsDiscoverySource>());
    sources.push_back(std::make_unique<SmbBrowseSource>());
    return sources;
}
