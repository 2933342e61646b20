#pragma once

#include <QString>

#include <memory>

/**
 * The single-instance marker: a name that one process at a time can hold and that the system
 * releases when the holding process ends by any route, a kill included. Main thread only.
 */
class InstanceMarker
{
public:
    enum class Result {
        Created, ///< this process now holds the name
        AlreadyExists, ///< another process holds it
        Failed ///< the marker could not be made; errorText() says why
    };

    virtual ~InstanceMarker() = default;

    /** Takes the name for the life of this object (and at most of the process). */
    virtual Result create(const QString &name) = 0;
    /** The system's text for the last failure, without a trailing full stop. */
    virtual QString errorText() const = 0;

    /** The marker of this system. */
    static std::unique_ptr<InstanceMarker> createSystemMarker();
    /** The name of the marker for one login: the base name and the user's id. */
    static QString nameForThisUser(const QString &baseName);
};
