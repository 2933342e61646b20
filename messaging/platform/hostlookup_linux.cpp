/*
 * Answers HostLookup's questions from Linux itself: gethostname for the name, getaddrinfo limited
 * to IPv4 for lookups, and getifaddrs for interface addresses. The default-route address comes in
 * two steps: /proc/net/route names the interface of the best default route, then that interface's
 * first up, non-loopback IPv4 address is taken. instance() returns a function-local system object
 * unless setInstance() has stored another in g_instance. Nothing is cached, so each call asks the
 * system again.
 */
#include "HostLookup.h"

#include "SocketError.h"

#include <QFile>

#include <arpa/inet.h>
#include <climits>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class SystemHostLookup final : public HostLookup
{
public:
    QString hostName() override
    {
        char buf[250] = {};
        // Passing one byte less than the buffer keeps its last byte zero, so a truncated name
        // without a terminator still ends there.
        if (::gethostname(buf, sizeof buf - 1) != 0)
            return {};
        return QString::fromLocal8Bit(buf);
    }

    Result lookupIPv4(const QString &name) override
    {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *list = nullptr;
        const QByteArray host = name.toLocal8Bit();
        const int rc = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
        Result result;
        if (rc != 0) {
            // getaddrinfo's own codes are turned into SocketError-style codes here; the raw code
            // is not kept.
            result.error = errorCode(rc);
            return result;
        }
        for (const addrinfo *ai = list; ai; ai = ai->ai_next) {
            if (ai->ai_family != AF_INET)
                continue;
            const quint32 a
                    = ntohl(reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr.s_addr);
            // An address listed more than once is kept once, at its first position.
            if (!result.addresses.contains(a))
                result.addresses.append(a);
        }
        ::freeaddrinfo(list);
        // A lookup that succeeds but yields no IPv4 address is reported as not found.
        if (result.addresses.isEmpty())
            result.error = SocketError::HostNotFound;
        return result;
    }

    std::optional<quint32> defaultRouteAddress() override
    {
        const QString iface = defaultRouteInterface();
        if (iface.isEmpty())
            return std::nullopt;
        // Yields nothing when that interface is down, is loopback or has no IPv4 address, since
        // interfaceAddresses() filters those out.
        for (quint32 a : interfaceAddresses(iface))
            return a;
        return std::nullopt;
    }

    QList<quint32> upInterfaceAddresses() override { return interfaceAddresses({}); }

private:
    static int errorCode(int rc)
    {
        switch (rc) {
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
        default:
            // EAI_AGAIN and EAI_FAIL get their own codes; every other failure counts as
            // HostNotFound.
            return SocketError::HostNotFound;
        }
    }

    // The kernel's IPv4 routing table: a default route has destination and mask 0; among
    // several, the lowest metric wins, as it does for the kernel.
    static QString defaultRouteInterface()
    {
        QFile f(QStringLiteral("/proc/net/route"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString best;
        long bestMetric = LONG_MAX;
        f.readLine(); // the column titles
        while (!f.atEnd()) {
            // simplified() turns runs of tabs and spaces into single spaces, so split(' ') gives
            // one entry per column.
            const QList<QByteArray> cols = f.readLine().simplified().split(' ');
            if (cols.size() < 8)
                continue;
            bool ok = false;
            const uint flags = cols[3].toUInt(&ok, 16);
            const bool up = ok && (flags & 0x1);
            // Column 1 is the destination and column 7 the mask, both in hex; the flags are hex
            // too, with 0x1 meaning the route is up.
            if (!up || cols[1] != "00000000" || cols[7] != "00000000")
                continue;
            const long metric = cols[6].toLong();
            // Strict comparison, so with metrics 100, 600 and 100 the first route of metric 100
            // wins.
            if (metric < bestMetric) {
                bestMetric = metric;
                best = QString::fromLocal8Bit(cols[0]);
            }
        }
        return best;
    }

    // IPv4 addresses of the interfaces that are up and not loopback; of one interface only when
    // a name is given.
    static QList<quint32> interfaceAddresses(const QString &only)
    {
        QList<quint32> out;
        ifaddrs *list = nullptr;
        if (::getifaddrs(&list) != 0)
            return out;
        const QByteArray name = only.toLocal8Bit();
        for (const ifaddrs *i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
                continue;
            // An empty name keeps every interface that passes the checks above.
            if (!only.isEmpty() && name != i->ifa_name)
                continue;
            out.append(ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr));
        }
        ::freeifaddrs(list);
        return out;
    }
};

HostLookup *g_instance = nullptr;

} // namespace

HostLookup &HostLookup::instance()
{
    static SystemHostLookup system;
    return g_instance ? *g_instance : system;
}

void HostLookup::setInstance(HostLookup *lookup)
{
    g_instance = lookup;
}
