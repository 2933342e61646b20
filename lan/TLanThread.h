#pragma once

#include "TLAN.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class ScanView;

/**
 * The LAN scan thread. It waits Idle until refreshIfIdle() wakes it, then runs one pass:
 *   ScanStarted     (main thread) empties the published LAN and shows "Start LAN scanning...";
 *   the scan        (this thread) fills a private list, then resolves every listed name afresh;
 *   FillTree        (main thread) publishes the private list's records as LAN and fills the tree;
 *   ShowScanResult  (main thread) shows the totals and the own-computer line, and goes Idle.
 * While a step runs on the main thread the scan thread waits for it to end (a blocking
 * hand-over); the main thread never waits for the scan thread.
 *
 * The name lookups that decide the own-computer line are made on this thread just before the
 * result step, so the window never waits for a lookup; the result step only compares texts.
 *
 * The program makes one instance, `LanThread`, starts it at QThread::IdlePriority (SCHED_IDLE on
 * Linux) and never stops or frees it. At the end, abandon() cuts the thread off from the window
 * and the process ends without waiting for a pass under way.
 */
class TLanThread : public QThread
{
    Q_OBJECT
public:
    /** What a pass asks of the network. Each function may block. */
    struct Network
    {
        /** Scan thread: a new list, filled from the neighbourhood. */
        std::function<TLAN()> scan;
        /** Scan thread (main thread with resolveOnMainThread): a computer name to dotted IPv4
         *  text, or the empty text when it does not resolve. */
        std::function<QString(const QString &computerName)> nameToIP;
        /** Main thread: this computer's address as the LAN sees it. May throw std::exception. */
        std::function<QString()> localAddress;
        /** Resolves the names inside the result step on the main thread, one after another,
         *  instead of before it. Freezes the window for every lookup; kept only so that the
         *  stall benchmark can measure the difference. */
        bool resolveOnMainThread = false;
    };

    /** The neighbourhood, the resolver and the own address of the system the program runs on. */
    static Network systemNetwork();

    /**
     * Makes the thread object Idle; start() it to let it wait for the first refreshIfIdle().
     * view receives the window's side of every pass; it must outlive the thread or be cut off
     * with abandon() before it goes. Main thread.
     */
    TLanThread(ScanView *view, Network network, QObject *parent = nullptr);
    /** Abandons the thread, lets it end and waits for that: for tests; the program never frees
     *  its instance. Waits for a lookup under way. */
    ~TLanThread() override;

    /** The published LAN list. Read and changed on the main thread only. */
    TLAN LAN;

    /**
     * The Refresh command. When the thread is Idle, empties the tree and wakes the thread to
     * start a pass, and returns true. During a pass, or after abandon(), does nothing and
     * returns false: the request is not remembered. Main thread.
     */
    bool refreshIfIdle();

    /** True once abandon() has run. */
    bool isAbandoned() const;

    /** True while a pass is under way, from refreshIfIdle() to the end of ShowScanResult. */
    bool isScanning() const;

    /**
     * Cuts the thread off for good, without waiting: no step runs on the main thread after
     * this, the view is never touched again and refreshIfIdle() is ignored. The scan thread
     * leaves its pass at its next check (a lookup under way is left to finish on its own) and
     * then sleeps until the process ends.
     * Called at the end of the program, and when the application is about to quit. Main thread.
     */
    void abandon();

Q_SIGNALS:
    /** Emitted on the scan thread when a step waits to run on the main thread. Internal. */
    void stepPosted(QPrivateSignal);

protected:
    void run() override;

private:
    /** Scan thread: waits for wake-ups and runs passes until abandoned. */
    void runPasses();
    using Step = void (TLanThread::*)();

    void ScanStarted();
    void FillTree();
    void ShowScanResult();

    /** Scan thread: runs step on the main thread and waits for its end. False when abandoned. */
    bool synchronize(Step step);
    /** Main thread: the queued side of synchronize(). */
    void runPendingStep();
    bool abandoned() const;

    ScanView *m_view; // main thread only; null once abandoned
    const Network m_network;

    // Standard rather than Qt primitives: ThreadSanitizer sees inside these without a Qt of its
    // own.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex:
    bool m_scanning = false;
    bool m_abandoned = false;
    bool m_finishing = false;
    bool m_runEnded = false;
    Step m_pendingStep = nullptr;
    quint64 m_stepPosted = 0;
    quint64 m_stepDone = 0;

    // Handed from the scan thread to the main thread through synchronize(), whose lock and
    // queued call order the accesses.
    TLAN m_private;
    std::vector<std::pair<QString, QString>> m_resolved; ///< (computer name, address), list order
};

/** The program's one scan thread; null until the main window makes it. Main thread. */
extern TLanThread *LanThread;
