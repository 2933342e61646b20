#include "NameResolverChain.h"

#include <QHostAddress>

NameResolverChain::NameResolverChain(std::vector<std::unique_ptr<NameResolver>> steps)
    : m_steps(std::move(steps))
{
}

QString NameResolverChain::resolveIPv4(const QString &hostName)
{
    QString loopback;
    for (const auto &step : m_steps) {
        const QString address = step->resolveIPv4(hostName);
        if (address.isEmpty())
            continue;
        if (!QHostAddress(address).isLoopback())
            return address;
        if (loopback.isEmpty())
            loopback = address;
    }
    return loopback;
}
