/*
 * Finds computers that announce ParlaneServiceType over mDNS. The browser callback starts one
 * resolver for each new service and counts the resolvers still outstanding in Browse. The resolver
 * callback records IPv4 answers, with workgroup and computer names taken from the TXT record, then
 * frees itself and lowers that count. discover runs the loop until the browse fails, until the
 * daemon reports all-for-now with no resolver left outstanding, or until the deadline, and returns
 * whatever was found by then.
 */
#include "AvahiDiscoverySource.h"

#include "AvahiBlockingClient.h"
#include "ParlaneService.h"

#include <avahi-client/lookup.h>
#include <avahi-common/malloc.h>

namespace {

struct Browse
{
    AvahiClient *client = nullptr;
    QList<DiscoveredComputer> found;
    // Resolvers started but not yet answered; discover waits for this to reach 0.
    int resolving = 0;
    bool allForNow = false;
    bool failed = false;
};

QString txtValue(AvahiStringList *txt, const char *key)
{
    AvahiStringList *pair = avahi_string_list_find(txt, key);
    if (!pair)
        return QString();
    char *k = nullptr;
    char *value = nullptr;
    size_t size = 0;
    // A nonzero result means the pair could not be read; the key is treated as absent.
    if (avahi_string_list_get_pair(pair, &k, &value, &size) != 0)
        return QString();
    // A key with no value gives the empty text; size is passed so the text does not depend on a
    // terminator.
    const QString text = value ? QString::fromUtf8(value, qsizetype(size)) : QString();
    avahi_free(k);
    avahi_free(value);
    return text;
}

void resolved(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
              const char *, const char *, const char *, const char *hostName,
              const AvahiAddress *address, uint16_t, AvahiStringList *txt, AvahiLookupResultFlags,
              void *userData)
{
    auto *browse = static_cast<Browse *>(userData);
    // Only found IPv4 answers are kept, but every event, failed ones included, still frees the
    // resolver and lowers the count below.
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        DiscoveredComputer c;
        c.workgroup = txtValue(txt, ParlaneTxtWorkgroup);
        c.computer = txtValue(txt, ParlaneTxtComputer);
        if (c.computer.isEmpty() && hostName) {
            // An announcement without its computer name: the host's mDNS name stands in.
            c.computer = QString::fromUtf8(hostName).section(QLatin1Char('.'), 0, 0);
        }
        c.address = QString::fromLatin1(text);
        browse->found.append(c);
    }
    avahi_service_resolver_free(resolver);
    --browse->resolving;
}

void browsed(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
             AvahiLookupResultFlags, void *userData)
{
    auto *browse = static_cast<Browse *>(userData);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // The count rises only when a resolver was created; otherwise no callback would ever lower
        // it again.
        if (avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain,
                                       AVAHI_PROTO_INET, AvahiLookupFlags(0), resolved, browse))
            ++browse->resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        browse->allForNow = true;
        break;
    case AVAHI_BROWSER_FAILURE:
        browse->failed = true;
        break;
    case AVAHI_BROWSER_REMOVE:
    // Removed services are not taken out of the list already found.
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
}

} // namespace

QString AvahiDiscoverySource::name() const
{
    return QStringLiteral("dns-sd");
}

QList<DiscoveredComputer> AvahiDiscoverySource::discover(int timeoutMs)
{
    // The deadline starts before connecting, so the time spent connecting counts against
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    // Declared before the connection, so it is destroyed after it, once the client and its
    // resolvers are already freed.
    Browse browse; // outlives the connection, whose lookups call back into it
    AvahiBlockingClient connection;
    browse.client = connection.client();
    // With no daemon or system bus the result is an empty list.
    if (!browse.client)
        return {};
    if (!avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                   ParlaneServiceType, nullptr, AvahiLookupFlags(0), browsed,
                                   &browse))
        return {};
    // The daemon says "all for now" once its first round of questions has had its answers;
    // later answers are rare on a LAN, so the browse ends there unless resolving is still on.
    connection.runUntil(
            deadline, [&] { return browse.failed || (browse.allForNow && browse.resolving == 0); });
    // When the deadline ends the loop, answers still pending are left out of the result.
    return browse.found;
}
