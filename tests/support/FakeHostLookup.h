#pragma once

#include "platform/HostLookup.h"

#include <QHash>
#include <QHostAddress>
#include <QStringList>

/**
 * Stands in for the system's host lookup while it lives: names resolve from a table, and every
 * name asked for is noted. Addresses are given and kept as dotted text.
 */
class FakeHostLookup final : public HostLookup
{
public:
    FakeHostLookup() { HostLookup::setInstance(this); }
    ~FakeHostLookup() override { HostLookup::setInstance(nullptr); }

    QString name = QStringLiteral("fakehost");
    QHash<QString, QStringList> known; ///< name -> addresses; any other name is unknown
    QString route; ///< address of the default route's interface; empty: no default route
    QStringList up; ///< addresses of the interfaces that are up and not loopback
    QStringList asked; ///< every name looked up, in order

    QString hostName() override { return name; }

    Result lookupIPv4(const QString &host) override
    {
        asked.append(host);
        Result result;
        const auto it = known.constFind(host);
        if (it == known.constEnd() || it->isEmpty())
            result.error = 11001;
        else
            result.addresses = numbers(*it);
        return result;
    }

    std::optional<quint32> defaultRouteAddress() override
    {
        if (route.isEmpty())
            return std::nullopt;
        return QHostAddress(route).toIPv4Address();
    }

    QList<quint32> upInterfaceAddresses() override { return numbers(up); }

private:
    static QList<quint32> numbers(const QStringList &texts)
    {
        QList<quint32> out;
        for (const QString &t : texts)
            out.append(QHostAddress(t).toIPv4Address());
        return out;
    }
};
