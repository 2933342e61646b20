#pragma once

#include "DiscoverySource.h"

/**
 * Finds the running copies of the program through DNS-SD: every copy announces the service
 * "_parlane._udp" with its workgroup and computer name. Asks the avahi daemon; finds nothing,
 * silently, when no daemon or no system bus is there.
 */
class AvahiDiscoverySource : public DiscoverySource
{
public:
    QString name() const override;
    /** Blocking: collects the copies that answer within timeoutMs milliseconds. */
    QList<DiscoveredComputer> discover(int timeoutMs) override;
};
