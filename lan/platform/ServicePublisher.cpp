/*
 * Creates publishers from an overridable factory, falling back to the platform's, and
 * publishThisCopy starts one with this computer's workgroup, name and the program's port.
 */
#include "ServicePublisher.h"

#include "LocalIdentity.h"
#include "ParlaneService.h"

// In the platform's file.
std::unique_ptr<ServicePublisher> createPlatformServicePublisher();

namespace {

std::function<std::unique_ptr<ServicePublisher>()> &factoryOverride()
{
    // A function-local static made on first use, empty until setServicePublisherFactory stores a
    // factory.
    static std::function<std::unique_ptr<ServicePublisher>()> factory;
    return factory;
}

} // namespace

std::unique_ptr<ServicePublisher> createServicePublisher()
{
    if (const auto &factory = factoryOverride())
        return factory();
    return createPlatformServicePublisher();
}

void setServicePublisherFactory(std::function<std::unique_ptr<ServicePublisher>()> factory)
{
    factoryOverride() = std::move(factory);
}

std::unique_ptr<ServicePublisher> publishThisCopy()
{
    std::unique_ptr<ServicePublisher> publisher = createServicePublisher();
    publisher->start(ownWorkgroup(), ownComputerName(), ParlaneServicePort);
    return publisher;
}
