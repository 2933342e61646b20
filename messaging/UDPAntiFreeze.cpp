#include "UDPAntiFreeze.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

UDPAntiFreeze *g_instance = nullptr;

// The wait looks at the event queue this often even though IdleTimeOut allows longer: a click
// or a repaint then never waits for more than a frame or so, and the wake-ups cost nothing
// measurable during a wait of a few seconds.
constexpr int ResponsiveSliceMs = 10;

} // namespace

UDPAntiFreeze::UDPAntiFreeze(QObject *parent) : QObject(parent)
{
    if (!g_instance)
        g_instance = this;
}

UDPAntiFreeze::~UDPAntiFreeze()
{
    if (g_instance == this)
        g_instance = nullptr;
}

UDPAntiFreeze *UDPAntiFreeze::instance()
{
    return g_instance;
}

bool UDPAntiFreeze::waitFor(const std::function<bool(int ms)> &ready, int timeoutMs)
{
    const UDPAntiFreeze *settings = g_instance;
    const bool active = (!settings || settings->Active) && QCoreApplication::instance();
    if (!active) {
        if (timeoutMs >= 0)
            return ready(timeoutMs);
        while (!ready(-1)) { }
        return true;
    }

    const int idle = settings ? settings->IdleTimeOut : DefaultIdleTimeOut;
    const qint64 slice = qBound(1, idle, ResponsiveSliceMs);
    const qint64 limitNs = qint64(timeoutMs) * 1000000;
    qint64 waitedNs = 0;
    QElapsedTimer clock;
    for (;;) {
        qint64 step = slice;
        if (timeoutMs >= 0)
            step = qMin(step, (limitNs - waitedNs + 999999) / 1000000);
        clock.start();
        if (ready(int(step)))
            return true;
        waitedNs += clock.nsecsElapsed();
        if (timeoutMs >= 0 && waitedNs >= limitNs)
            return false;
        // Whatever runs in here (handlers, a modal box, a send with its own wait) runs to its
        // end and is not counted as waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
