#pragma once

#include <QString>

#include <vector>

struct NetResource;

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
 * Not thread-safe: one thread at a time. The published list is touched on the main thread only.
 */
class TLAN
{
public:
    static inline const QString NoGroup = QStringLiteral("TLAN.CompName:No Group");
    static inline const QString NullPointer = QStringLiteral("TLAN.CompName:Error - Null pointer");

    TLAN() = default;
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

private:
    const TGroup *findGroup(const QString &groupName) const;
    const TComp *findComp(const QString &groupName, int k, QString *failure) const;

    std::vector<TGroup> m_groups; ///< stored tail first: the last element is the head
};
