#pragma once

#include <QObject>

#include <functional>

/**
 * Keeps the window live while the main thread waits for an answer at a socket: the wait hands
 * pending window events to the event loop at least every IdleTimeOut milliseconds (in practice
 * every few milliseconds), and the time spent handling them does not count against the wait.
 *
 * The program makes one, owned by the main window; while none exists, waits behave as with the
 * default settings. Main thread only.
 */
class UDPAntiFreeze : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIdleTimeOut = 250;

    explicit UDPAntiFreeze(QObject *parent = nullptr);
    ~UDPAntiFreeze() override;

    /** When off, waits block the thread and handle no events. */
    bool Active = true;
    /** Longest time in ms that a wait goes without handling the window's events. */
    int IdleTimeOut = DefaultIdleTimeOut;

    /** The one that the program made, or nullptr. */
    static UDPAntiFreeze *instance();

    /**
     * Blocks until ready(ms) returns true, for at most timeoutMs milliseconds of waiting
     * (negative: no limit). ready(ms) may block up to ms ms for what it waits on and returns
     * whether it came. Between its calls the thread's pending events are handled: timers,
     * painting, input, datagram handlers, modal boxes and nested waits, each running to its end
     * before this wait goes on. Only time spent inside ready() counts against timeoutMs.
     * Returns false when the time ran out. Exceptions from ready() pass through.
     */
    static bool waitFor(const std::function<bool(int ms)> &ready, int timeoutMs);
};
