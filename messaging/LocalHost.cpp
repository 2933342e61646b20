#include "LocalHost.h"

#include "platform/HostLookup.h"

#include <QHostAddress>

namespace {

bool isLoopback(quint32 address)
{
    return (address >> 24) == 127;
}

QString toText(quint32 address)
{
    return QHostAddress(address).toString();
}

} // namespace

QString LocalAddress()
{
    // The address that peers see. The lookup of the own host name comes first, in the
    // system's order, but on Linux it usually gives only loopback (127.0.1.1 from /etc/hosts,
    // or 127.0.0.1), which no peer ever sees, and a name that does not resolve at all is
    // common too. So: the first looked-up address outside 127.0.0.0/8; where there is none,
    // the address of the interface holding the default route; failing that, the first
    // interface that is up and not loopback; failing that, 127.0.0.1.
    HostLookup &system = HostLookup::instance();
    const HostLookup::Result found = system.lookupIPv4(system.hostName());
    for (const quint32 address : found.addresses) {
        if (!isLoopback(address))
            return toText(address);
    }
    if (const auto routed = system.defaultRouteAddress())
        return toText(*routed);
    const QList<quint32> up = system.upInterfaceAddresses();
    if (!up.isEmpty())
        return toText(up.first());
    return QStringLiteral("127.0.0.1");
}

QString HostName()
{
    return HostLookup::instance().hostName();
}
