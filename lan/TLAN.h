#pragma once

#include <QString>

#include <memory>
#include <vector>

class NameResolver;
class NetEnum;
struct NetResource;
enum class NetStatus : int;

/** One computer of the LAN list. */
struct TComp
{
    QString Name; ///< as the neighbourhood gives it: two backslashes and the computer's name
    QString IP; ///< dotted IPv4 text, empty when the name did not resolve
};

/** One workgroup or domain of the LAN list, with its computers. */
struct TGroup
{
    QString Name;
    std::vector<TComp> Comps; ///< stored tail first: the last element is position 1
};

/**
 * The list of workgroups and their computers. New groups and computers go to the head of their
 * chain; groups are found by the first exact, case-sensitive name match counting from the
 * head; positions count from 1 at the head. Failures show only in the results.
 *
 * The list fills itself from a neighbourhood enumeration and resolves names with a resolver:
 * the system's unless others are given (tests give fakes). Moving a list moves both with it.
 *
 * Not thread-safe: one thread at a time. The published list is touched on the main thread only.
 * NameToIP and NetworkPresent touch no records and may run on any thread at any time.
 */
class TLAN
{
public:
    static inline const QString NoGroup = QStringLiteral("TLAN.CompName:No Group");
    static inline const QString NullPointer = QStringLiteral("TLAN.CompName:Error - Null pointer");

    /** An empty list that scans the system's neighbourhood with the system's resolver. */
    TLAN();
    /** An empty list that scans netEnum and resolves with resolver; null means the system's. */
    TLAN(std::shared_ptr<NetEnum> netEnum, std::shared_ptr<NameResolver> resolver);
    ~TLAN();
    TLAN(TLAN &&other) noexcept;
    TLAN &operator=(TLAN &&other) noexcept;
    TLAN(const TLAN &) = delete;
    TLAN &operator=(const TLAN &) = delete;

    /** Makes the list empty. Only meant for a new list; frees nothing that is not there. */
    void InitLAN();
    /** Puts a new group with that name and no computers at the head; duplicates are allowed. */
    void AddGroup(const QString &groupName);
    /** Puts a computer at the head of the first group of that name; nothing when there is none. */
    void AddComp(const QString &groupName, const QString &compName, const QString &ip);

    int GroupCount() const;
    /** Name of group i (from 1); empty when i is out of range. */
    QString GroupName(int i) const;
    /** Computers of the first group of that name; -1 when there is none. */
    int CompCount(const QString &groupName) const;
    /** Name of computer k (from 1) of the first group of that name, or NoGroup / NullPointer. */
    QString CompName(const QString &groupName, int k) const;
    /** Address of computer k (from 1) of the first group of that name, or NoGroup / NullPointer. */
    QString CompIP(const QString &groupName, int k) const;
    /** Frees every group and computer; the list is empty afterwards. */
    void FreeLAN();

    // Filling the list from the neighbourhood (TLANScan.cpp). All of these block.

    /** Whether the system reports a network. */
    bool NetworkPresent() const;
    /**
     * Fills an empty list: every workgroup of the neighbourhood with its computers, each
     * computer's name resolved as it is added. False, with nothing changed, when the list was
     * not empty, no network is present or the top of the neighbourhood cannot be listed.
     * Shows nothing and throws nothing. Blocking: seconds; call it on a worker thread.
     */
    bool ScanLAN();
    /**
     * Walks container (the top of the network when null) depth first and adds every domain met
     * as a group, in the reverse of the order met. Gives the status of opening the container.
     */
    NetStatus EnumGroups(const NetResource *container);
    /** Adds every computer of the workgroup groupName, each with its resolved address. */
    void EnumComps(const QString &groupName);
    /**
     * The IPv4 address of computerName ("\\NAME": the first two characters are dropped,
     * whatever they are) as dotted text; the empty text when it does not resolve. A fresh
     * lookup each call. Blocking (up to a few seconds); any thread, several at once.
     */
    QString NameToIP(const QString &computerName) const;

private:
    const TGroup *findGroup(const QString &groupName) const;
    const TComp *findComp(const QString &groupName, int k, QString *failure) const;

    NetEnum &netEnum() const;
    NameResolver &resolver() const;

    std::vector<TGroup> m_groups; ///< stored tail first: the last element is the head
    std::shared_ptr<NetEnum> m_netEnum; ///< null: the system's
    std::shared_ptr<NameResolver> m_resolver; ///< null: the system's
};
