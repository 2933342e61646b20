#pragma once

#include "SoundPlayer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct ca_context;

/**
 * The system's player on Linux, through libcanberra. playAsync() only finds the file and queues the
 * request; one worker thread of the player's own opens the sound context on first use and starts
 * each sound, so a slow or missing sound server never holds up the main thread. Each sound plays
 * to its end under an id of its own, so sounds in quick succession overlap rather than fail. When
 * no file is found, the sound theme's new-message sound plays instead.
 */
class CanberraSoundPlayer final : public SoundPlayer
{
public:
    /** Result codes are libcanberra's: 0 for success, negative for an error. */
    static constexpr int Pending = 1;

    /** One request as the library handled it. */
    struct Playback
    {
        quint32 id = 0; ///< 0 while nothing has been asked for
        QString fileName; ///< the file played, as found; empty when eventId was played
        QString eventId; ///< the theme's sound played when no file was found
        int started = Pending; ///< the result of starting it
        int finished = Pending; ///< the result reported when it ended; only after a start of 0
    };

    CanberraSoundPlayer();
    /** Drops the requests not yet started, stops the sounds playing and ends the worker. */
    ~CanberraSoundPlayer() override;

    void playAsync(const QString &fileName) override;

    /** The newest request that the worker has taken up, for diagnostics. Any thread. */
    Playback lastPlayback() const;
    /** How many requests failed to start or ended in an error, for diagnostics. Any thread. */
    int failures() const;

private:
    struct Request
    {
        quint32 id;
        QString fileName;
        QString eventId;
    };

    void run();
    void play(ca_context *context, const Request &request);
    static void finishedCallback(ca_context *context, quint32 id, int result, void *self);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    bool m_stop = false;
    quint32 m_nextId = 1;
    Playback m_last;
    int m_failures = 0;
    std::thread m_worker;
};
