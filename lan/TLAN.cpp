/*
 * Keeps the LAN list as vectors stored tail first, so AddGroup and AddComp only push_back while
 * every position lookup counts back from the end: position i is element size() - i. findGroup
 * searches from the end, so of several groups sharing a name the one added last is found. findComp
 * builds on findGroup and also picks which failure text CompName and CompIP return. A moved-from
 * list is left with no groups.
 */
#include "TLAN.h"

#include "platform/NameResolver.h"
#include "platform/NetEnum.h"

#include <algorithm>

TLAN::TLAN() = default;

TLAN::TLAN(std::shared_ptr<NetEnum> netEnum, std::shared_ptr<NameResolver> resolver)
    : m_netEnum(std::move(netEnum)), m_resolver(std::move(resolver))
{
}

TLAN::~TLAN() = default;

TLAN::TLAN(TLAN &&other) noexcept
    : m_groups(std::move(other.m_groups))
    , m_netEnum(std::move(other.m_netEnum))
    , m_resolver(std::move(other.m_resolver))
{
    // The source is cleared explicitly so that it is left as a usable empty list.
    other.m_groups.clear();
}

TLAN &TLAN::operator=(TLAN &&other) noexcept
{
    // Without this check a self-move would reach the clear() below and erase this list's own
    // groups.
    if (this != &other) {
        m_groups = std::move(other.m_groups);
        other.m_groups.clear();
        m_netEnum = std::move(other.m_netEnum);
        m_resolver = std::move(other.m_resolver);
    }
    return *this;
}

void TLAN::InitLAN()
{
    m_groups.clear();
}

void TLAN::AddGroup(const QString &groupName)
{
    m_groups.push_back(TGroup {groupName, {}});
}

void TLAN::AddComp(const QString &groupName, const QString &compName, const QString &ip)
{
    // findGroup is const only; this method is not const and m_groups is not a const object, so
    // casting the constness away is allowed.
    if (auto *group = const_cast<TGroup *>(findGroup(groupName)))
        group->Comps.push_back(TComp {compName, ip});
}

int TLAN::GroupCount() const
{
    return int(m_groups.size());
}

QString TLAN::GroupName(int i) const
{
    if (i < 1 || i > GroupCount())
        return QString();
    // Example: adding groups A, B, C gives the vector [A, B, C]; GroupName(1) reads element 2,
    // which is C, and GroupName(3) reads element 0, which is A.
    return m_groups[m_groups.size() - size_t(i)].Name;
}

int TLAN::CompCount(const QString &groupName) const
{
    const TGroup *group = findGroup(groupName);
    // The -1 keeps a missing group apart from a group that has no computers, which gives 0.
    return group ? int(group->Comps.size()) : -1;
}

QString TLAN::CompName(const QString &groupName, int k) const
{
    QString failure;
    const TComp *comp = findComp(groupName, k, &failure);
    return comp ? comp->Name : failure;
}

QString TLAN::CompIP(const QString &groupName, int k) const
{
    QString failure;
    const TComp *comp = findComp(groupName, k, &failure);
    return comp ? comp->IP : failure;
}

void TLAN::FreeLAN()
{
    m_groups.clear();
    // Unlike InitLAN, this also asks the vector to give back its capacity.
    m_groups.shrink_to_fit();
}

const TGroup *TLAN::findGroup(const QString &groupName) const
{
    // The head is the last element, so the first match from the head is the last from begin().
    const auto it = std::find_if(m_groups.rbegin(), m_groups.rend(),
                                 [&](const TGroup &g) { return g.Name == groupName; });
    return it == m_groups.rend() ? nullptr : &*it;
}

const TComp *TLAN::findComp(const QString &groupName, int k, QString *failure) const
{
    const TGroup *group = findGroup(groupName);
    if (!group) {
        *failure = NoGroup;
        return nullptr;
    }
    // An out-of-range position in an existing group gives the NullPointer text rather than
    // NoGroup.
    if (k < 1 || k > int(group->Comps.size())) {
        *failure = NullPointer;
        return nullptr;
    }
    return &group->Comps[group->Comps.size() - size_t(k)];
}
