#pragma once

#include <QList>
#include <QString>

#include <optional>

/**
 * The system's answers about names and this computer's addresses: the host name, the host-name
 * lookup, and the interfaces. Addresses are IPv4 numbers in host byte order. Every call asks the
 * system anew and may block (a lookup can wait for DNS). Main thread; tests put a fake in place
 * with setInstance().
 */
class HostLookup
{
public:
    /** A lookup's IPv4 addresses in the system's order, or the SocketError code of its failure. */
    struct Result
    {
        QList<quint32> addresses;
        int error = 0;
    };

    virtual ~HostLookup() = default;

    /** This computer's host name, read into a buffer of 250 bytes, cut at the first zero. */
    virtual QString hostName() = 0;

    /** Looks a host name up; error 11001 when the name is unknown. Blocking. */
    virtual Result lookupIPv4(const QString &name) = 0;

    /** The IPv4 address of the interface that holds the default route, if there is one. */
    virtual std::optional<quint32> defaultRouteAddress() = 0;

    /** The IPv4 addresses of the interfaces that are up and not loopback, in the system's order. */
    virtual QList<quint32> upInterfaceAddresses() = 0;

    /** The lookup in use: the system's, unless a test has put another in place. */
    static HostLookup &instance();

    /** Puts a lookup in place of the system's; nullptr restores the system's. Not owned. */
    static void setInstance(HostLookup *lookup);
};
