#include "NetEnum.h"

#include "DiscoveryNetEnum.h"
#include "DiscoverySources.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// A network is present when an interface other than loopback is up with an IPv4 address.
bool interfaceWithIPv4Up()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool present = false;
    for (const ifaddrs *i = list; i && !present; i = i->ifa_next) {
        present = i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP)
                && !(i->ifa_flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return present;
}

} // namespace

std::shared_ptr<NetEnum> systemNetEnum()
{
    static const auto netEnum = std::make_shared<DiscoveryNetEnum>(
            createDiscoverySources, interfaceWithIPv4Up, DiscoveryTimeoutMs);
    return netEnum;
}
