#pragma once

#include <QDeadlineTimer>

#include <functional>

struct AvahiClient;
struct AvahiSimplePoll;

/**
 * A connection to the avahi daemon with a poll loop of its own, for a blocking lookup on the
 * calling thread. Each object stands alone, so lookups on several threads do not meet.
 */
class AvahiBlockingClient
{
public:
    /** Connects; client() is null when no daemon or no system bus is there. */
    AvahiBlockingClient();
    ~AvahiBlockingClient();
    AvahiBlockingClient(const AvahiBlockingClient &) = delete;
    AvahiBlockingClient &operator=(const AvahiBlockingClient &) = delete;

    AvahiClient *client() const { return m_client; }

    /**
     * Blocking: runs the loop, and with it the callbacks of the lookups made on client(), until
     * done() holds, the deadline passes or the connection fails.
     */
    void runUntil(const QDeadlineTimer &deadline, const std::function<bool()> &done);

private:
    AvahiSimplePoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    bool m_failed = false;
};
