#pragma once

#include <QString>
#include <QStringList>

#include <memory>

/**
 * The system's sound service: plays a wave file and leaves it playing. Tests put a fake in place
 * where they need to know that a sound was asked for.
 */
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    /** Starts playing the wave file named fileName (a relative name such as "GetMsg.wav") and
     * returns at once, without waiting for the sound; never throws, result not reported. Main
     * thread. */
    virtual void playAsync(const QString &fileName) = 0;
    /** The system's player. */
    static std::unique_ptr<SoundPlayer> createSystem();
};

/** Where a relative sound name is found: dir/fileName for the first dir in dirs holding a readable
 *  file, else the empty string. Absolute names are taken as they are if readable. */
QString findSoundFile(const QString &fileName, const QStringList &dirs);

/** Folders searched, in order: the current directory, then the program's installed data folder
 *  (PARLANE_DATADIR, e.g. /usr/share/parlane, set by CMake from CMAKE_INSTALL_FULL_DATADIR). */
QStringList soundSearchDirs();
