#pragma once

#include <QString>

#include <functional>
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

/**
 * A new publisher: the platform's (DNS-SD through avahi on Linux), or what the factory set by
 * setServicePublisherFactory makes. Main thread.
 */
std::unique_ptr<ServicePublisher> createServicePublisher();

/**
 * Makes createServicePublisher use factory instead of the platform, so that tests announce
 * nothing on a real network; an empty factory restores the platform's. Main thread.
 */
void setServicePublisherFactory(std::function<std::unique_ptr<ServicePublisher>()> factory);

/**
 * Starts announcing this copy of the program: this computer's workgroup and name, and the
 * port it receives messages on. The announcement ends with the returned publisher. Main thread.
 */
std::unique_ptr<ServicePublisher> publishThisCopy();
