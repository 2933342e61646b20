#pragma once

#include <QString>

#include <memory>
#include <optional>

/** How the neighbourhood shows an entry. Only Domain changes what the LAN scan does. */
enum class NetDisplayType : int {
    Generic = 0,
    Domain = 1, ///< a workgroup or domain: a group of computers
    Server = 2, ///< a computer
    Share = 3,
    Network = 6, ///< a whole network (a provider) holding domains
};

/** Status of an enumeration call. Any value other than the named ones is a failure. */
enum class NetStatus : int {
    NoError = 0,
    BadNetName = 67, ///< no container of that name
    NoMoreItems = 259, ///< the enumeration is exhausted: the normal end of a listing
    NoNetwork = 1222, ///< the network is not available
};

/** One entry of the neighbourhood: a container (network, domain) or a computer. */
struct NetResource
{
    NetDisplayType displayType = NetDisplayType::Generic;
    std::optional<QString> remoteName; ///< "\\NAME" for a computer; a workgroup's name; may be none
    std::optional<QString> comment; ///< free text; may be none
};

/** An open listing of one container, as handed out by NetEnum::openEnum. */
using NetEnumHandle = quintptr;

/**
 * The network neighbourhood as a tree of containers, listed one entry at a time: open the
 * listing of a container (the top of the network when none is given), fetch its entries until
 * NoMoreItems, close it. Every handle that openEnum gives must be closed exactly once.
 *
 * Implementations are safe to use from several threads at once; one handle is used by one
 * thread at a time. Calls may block (the listing of the top asks the network).
 */
class NetEnum
{
public:
    virtual ~NetEnum() = default;

    /** Whether this computer is on a network at all. Blocking only briefly. */
    virtual bool networkPresent() = 0;

    /**
     * Opens the listing of the container's children; the top of the network when container is
     * null. Gives NoError and sets *handle, or a failure status and leaves *handle alone.
     */
    virtual NetStatus openEnum(const NetResource *container, NetEnumHandle *handle) = 0;

    /**
     * Fetches the next entry into *entry: NoError with an entry, NoMoreItems at the end, or
     * another status when the listing failed part-way.
     */
    virtual NetStatus enumResource(NetEnumHandle handle, NetResource *entry) = 0;

    /** Ends the listing; the handle is invalid afterwards. */
    virtual void closeEnum(NetEnumHandle handle) = 0;
};

/**
 * The neighbourhood of the computer the program runs on, shared by the whole process. Made on
 * first use; any thread.
 */
std::shared_ptr<NetEnum> systemNetEnum();
