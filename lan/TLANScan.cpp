// Filling the LAN list from the network neighbourhood, and resolving computer names.

#include "TLAN.h"

#include "platform/NameResolver.h"
#include "platform/NameResolverChain.h"
#include "platform/NetEnum.h"

namespace {

// Closes a listing on every way out of the walk.
class EnumGuard
{
public:
    EnumGuard(NetEnum &netEnum, NetEnumHandle handle) : m_netEnum(netEnum), m_handle(handle) { }
    ~EnumGuard() { m_netEnum.closeEnum(m_handle); }
    EnumGuard(const EnumGuard &) = delete;
    EnumGuard &operator=(const EnumGuard &) = delete;

private:
    NetEnum &m_netEnum;
    NetEnumHandle m_handle;
};

} // namespace

NetEnum &TLAN::netEnum() const
{
    if (!m_netEnum)
        return *systemNetEnum();
    return *m_netEnum;
}

NameResolver &TLAN::resolver() const
{
    if (!m_resolver)
        return *systemNameResolver();
    return *m_resolver;
}

bool TLAN::NetworkPresent() const
{
    return netEnum().networkPresent();
}

bool TLAN::ScanLAN()
{
    if (!m_groups.empty())
        return false;
    if (!NetworkPresent())
        return false;
    if (EnumGroups(nullptr) != NetStatus::NoError)
        return false;

    // The count is taken once: EnumComps adds computers, never groups.
    const int groups = GroupCount();
    for (int i = 1; i <= groups; ++i)
        EnumComps(GroupName(i));
    return true;
}

NetStatus TLAN::EnumGroups(const NetResource *container)
{
    NetEnum &net = netEnum();
    NetEnumHandle handle = 0;
    const NetStatus opened = net.openEnum(container, &handle);
    if (opened != NetStatus::NoError)
        return opened;
    const EnumGuard guard(net, handle);

    for (;;) {
        NetResource entry;
        if (net.enumResource(handle, &entry) != NetStatus::NoError)
            break;
        if (entry.displayType == NetDisplayType::Domain) {
            // A domain is a group; its computers are listed later, by EnumComps.
            AddGroup(entry.remoteName ? *entry.remoteName : entry.comment.value_or(QString()));
        } else {
            // Depth first: a failed child only loses what lies below it.
            EnumGroups(&entry);
        }
    }
    return NetStatus::NoError;
}

void TLAN::EnumComps(const QString &groupName)
{
    NetResource group;
    group.displayType = NetDisplayType::Domain;
    group.remoteName = groupName;

    NetEnum &net = netEnum();
    NetEnumHandle handle = 0;
    if (net.openEnum(&group, &handle) != NetStatus::NoError)
        return;
    const EnumGuard guard(net, handle);

    for (;;) {
        NetResource entry;
        if (net.enumResource(handle, &entry) != NetStatus::NoError)
            break;
        const QString name = entry.remoteName.value_or(QString());
        AddComp(groupName, name, NameToIP(name));
    }
}

QString TLAN::NameToIP(const QString &computerName) const
{
    // The neighbourhood names computers "\\NAME"; whatever the first two characters are, they
    // are not part of the host name.
    const QString hostName = computerName.size() > 2 ? computerName.mid(2) : QString();
    return resolver().resolveIPv4(hostName);
}
