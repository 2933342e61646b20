/*
 * Resolves a bare name to IPv4 through avahi. resolveIPv4 opens a blocking client and starts a
 * lookup of NAME.local, with a Lookup as its user data. It then runs the client until the callback
 * marks that Lookup done or the deadline passes.
 */
#include "MdnsNameResolver.h"

#include "AvahiBlockingClient.h"

#include <avahi-client/lookup.h>

namespace {

struct Lookup
{
    QString address;
    bool done = false;
};

void resolved(AvahiHostNameResolver *resolver, AvahiIfIndex, AvahiProtocol,
              AvahiResolverEvent event, const char *, const AvahiAddress *address,
              AvahiLookupResultFlags, void *userData)
{
    auto *lookup = static_cast<Lookup *>(userData);
    // Only an IPv4 answer is kept; a failure or other event still ends the wait, leaving the empty
    // text.
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        lookup->address = QString::fromLatin1(text);
    }
    lookup->done = true;
    // The callback frees its own resolver once it has answered.
    avahi_host_name_resolver_free(resolver);
}

} // namespace

MdnsNameResolver::MdnsNameResolver(int timeoutMs) : m_timeoutMs(timeoutMs) { }

QString MdnsNameResolver::resolveIPv4(const QString &hostName)
{
    // A NUL would cut the C string handed to avahi short.
    if (hostName.isEmpty() || hostName.contains(QLatin1Char('.')) || hostName.contains(QChar(0)))
        return QString();

    // Started before connecting, so all the call's time counts against m_timeoutMs.
    const QDeadlineTimer deadline(m_timeoutMs);
    Lookup lookup; // outlives the connection, whose lookup calls back into it
    AvahiBlockingClient connection;
    if (!connection.client())
        return QString();
    const QByteArray name = hostName.toUtf8() + ".local";
    // avahi refuses a name that is not a valid host name, so nothing odd goes on the wire.
    if (!avahi_host_name_resolver_new(connection.client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                      name.constData(), AVAHI_PROTO_INET, AvahiLookupFlags(0),
                                      resolved, &lookup))
        return QString();
    connection.runUntil(deadline, [&] { return lookup.done; });
    return lookup.address;
}
