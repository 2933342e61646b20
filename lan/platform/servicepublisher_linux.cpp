/*
 * Publishes the program's service on the LAN through the avahi daemon. start() tears down any
 * earlier run, keeps the service name and two TXT records, creates a client and starts avahi's
 * poll thread. From then on, clientChanged() announces the service whenever the client reaches the
 * running state. A name collision, whether reported while adding or later by the entry group,
 * replaces the name with avahi's alternative and announces again. stop() halts the poll thread
 * before freeing anything, so no callback runs during the teardown.
 */
#include "ServicePublisher.h"

#include "ParlaneService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace {

// Announces the service through the avahi daemon, from a poll thread of avahi's own. The
// callbacks below run on that thread; start() and stop() only touch the state while it is not
// running.
class AvahiServicePublisher : public ServicePublisher
{
public:
    ~AvahiServicePublisher() override { stop(); }

    void start(const QString &workgroup, const QString &computer, quint16 port) override
    {
        // Resets any earlier run first, so start() can be called again with new values.
        stop();
        m_poll = avahi_threaded_poll_new();
        if (!m_poll)
            return;
        // Allocated by avahi because it is freed with avahi_free, also when a collision replaces
        // it.
        m_name = avahi_strdup(QStringLiteral("Parlane on %1").arg(computer).toUtf8().constData());
        m_workgroup = QByteArray(ParlaneTxtWorkgroup) + '=' + workgroup.toUtf8();
        m_computer = QByteArray(ParlaneTxtComputer) + '=' + computer.toUtf8();
        m_port = port;
        connectClient();
        // A missing client or a poll thread that fails to start unwinds everything, leaving the
        // publisher stopped.
        if (!m_client || avahi_threaded_poll_start(m_poll) < 0)
            stop();
    }

    void stop() override
    {
        if (!m_poll)
            return;
        // The poll thread must stop before the client is freed, or a callback could still run on
        // it.
        avahi_threaded_poll_stop(m_poll);
        // Freeing the client withdraws and frees its entry group.
        if (m_client)
            avahi_client_free(m_client);
        avahi_threaded_poll_free(m_poll);
        avahi_free(m_name);
        m_poll = nullptr;
        m_client = nullptr;
        m_group = nullptr;
        m_name = nullptr;
    }

private:
    void connectClient()
    {
        int error = 0;
        // NO_FAIL: wait for a daemon that is not (yet) running instead of giving up.
        m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                    clientChanged, this, &error);
    }

    static void clientChanged(AvahiClient *client, AvahiClientState state, void *self)
    {
        auto *p = static_cast<AvahiServicePublisher *>(self);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            p->announce(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host's own name is being settled; announce again once it is.
            if (p->m_group)
                avahi_entry_group_reset(p->m_group);
            break;
        case AVAHI_CLIENT_FAILURE:
            if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went away: wait for the next one.
                avahi_client_free(client);
                p->m_client = nullptr;
                p->m_group = nullptr;
                p->connectClient();
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup *group, AvahiEntryGroupState state, void *self)
    {
        auto *p = static_cast<AvahiServicePublisher *>(self);
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            p->renameAfterCollision();
            p->announce(avahi_entry_group_get_client(group));
        }
    }

    void renameAfterCollision()
    {
        // Avahi derives the next name, for example "Parlane on PC" becomes "Parlane on PC #2"; the
        // reset empties the group so that announce() adds the service again.
        char *other = avahi_alternative_service_name(m_name);
        avahi_free(m_name);
        m_name = other;
        if (m_group)
            avahi_entry_group_reset(m_group);
    }

    void announce(AvahiClient *client)
    {
        if (!m_group)
            m_group = avahi_entry_group_new(client, groupChanged, this);
        // A group that already holds the service was announced before; adding it again would
        // duplicate it.
        if (!m_group || !avahi_entry_group_is_empty(m_group))
            return;
        // Each collision takes a new name and retries; after ten the service stays unannounced.
        for (int attempt = 0; attempt < 10; ++attempt) {
            const int added = avahi_entry_group_add_service(
                    m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name,
                    ParlaneServiceType, nullptr, nullptr, m_port, m_workgroup.constData(),
                    m_computer.constData(), nullptr);
            if (added == AVAHI_ERR_COLLISION) {
                renameAfterCollision();
                continue;
            }
            // Any error other than a collision returns without committing.
            if (added == 0)
                avahi_entry_group_commit(m_group);
            return;
        }
    }

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    char *m_name = nullptr;
    QByteArray m_workgroup;
    QByteArray m_computer;
    quint16 m_port = 0;
};

} // namespace

std::unique_ptr<ServicePublisher> createPlatformServicePublisher()
{
    return std::make_unique<AvahiServicePublisher>();
}
