#pragma once

#include <QString>

#include <memory>

/**
 * Announces this copy of the program on the LAN, so that the other copies find it: its
 * workgroup, its computer name and the port it receives on. The announcement lasts from
 * start() until stop() or the publisher's end, and comes back by itself when the
 * announcing service restarts. Failures are silent: a copy nobody can find still works.
 *
 * Main thread. start() and stop() do not block for long.
 */
class ServicePublisher
{
public:
    virtual ~ServicePublisher() = default;

    /** Starts announcing; a second start() replaces the first announcement. */
    virtual void start(const QString &workgroup, const QString &computer, quint16 port) = 0;
    /** Withdraws the announcement; nothing when none is made. */
    virtual void stop() = 0;
};

/** The platform's publisher (DNS-SD through avahi on Linux). */
std::unique_ptr<ServicePublisher> createServicePublisher();
