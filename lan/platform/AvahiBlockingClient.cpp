/*
 * Wraps an avahi client on a simple poll of its own. The constructor creates the poll and then the
 * client on it, and the client's state callback sets m_failed. runUntil iterates that poll, which
 * also runs the callbacks of lookups made on the client. The destructor frees the client before
 * the poll it was made on.
 */
#include "AvahiBlockingClient.h"

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>

AvahiBlockingClient::AvahiBlockingClient() : m_poll(avahi_simple_poll_new())
{
    if (!m_poll)
        return;
    int error = 0;
    m_client = avahi_client_new(
            avahi_simple_poll_get(m_poll), AvahiClientFlags(0),
            [](AvahiClient *, AvahiClientState state, void *self) {
                // Only the failure state is recorded; runUntil reads the flag to stop looping.
                if (state == AVAHI_CLIENT_FAILURE)
                    static_cast<AvahiBlockingClient *>(self)->m_failed = true;
            },
            this, &error);
}

AvahiBlockingClient::~AvahiBlockingClient()
{
    // Freeing the client frees the browsers and resolvers still made on it.
    if (m_client)
        avahi_client_free(m_client);
    if (m_poll)
        avahi_simple_poll_free(m_poll);
}

void AvahiBlockingClient::runUntil(const QDeadlineTimer &deadline,
                                   const std::function<bool()> &done)
{
    if (!m_client)
        return;
    while (!m_failed && !done() && !deadline.hasExpired()) {
        // Caps each sleep at 100 ms so that done() and the deadline are checked again at least
        // that often; with 250 ms left the sleep is 100 ms.
        const int sleepMs = int(std::clamp<qint64>(deadline.remainingTime(), 0, 100));
        // A nonzero result means the loop was told to quit or failed, so there is nothing more to
        // wait for.
        if (avahi_simple_poll_iterate(m_poll, sleepMs) != 0)
            break;
    }
}
