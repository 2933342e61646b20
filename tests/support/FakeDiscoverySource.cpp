/*
 * Counts its calls atomically, sleeps for the shorter of its delay and the timeout, and returns
 * its list only if the delay fits within the timeout. For example, a delay of 200 ms with a
 * timeout of 100 ms sleeps 100 ms and returns nothing.
 */
#include "FakeDiscoverySource.h"

#include <QThread>

#include <algorithm>

FakeDiscoverySource::FakeDiscoverySource(QString name, QList<DiscoveredComputer> found, int delayMs)
    : m_name(std::move(name)), m_found(std::move(found)), m_delayMs(delayMs)
{
}

QList<DiscoveredComputer> FakeDiscoverySource::discover(int timeoutMs)
{
    m_calls.fetchAndAddRelaxed(1);
    const int wait = std::min(m_delayMs, timeoutMs);
    if (wait > 0)
        QThread::msleep(ulong(wait));
    // Answers that would come after the bound are never seen.
    return m_delayMs <= timeoutMs ? m_found : QList<DiscoveredComputer>();
}
