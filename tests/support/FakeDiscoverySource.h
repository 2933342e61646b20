#pragma once

#include "platform/DiscoverySource.h"

#include <QAtomicInt>

/**
 * A discovery source that finds what the test gives it after delayMs milliseconds. When the
 * delay is longer than the timeout it is given, it waits the timeout and finds nothing, as a
 * real source whose answers come too late.
 */
class FakeDiscoverySource : public DiscoverySource
{
public:
    FakeDiscoverySource(QString name, QList<DiscoveredComputer> found, int delayMs = 0);

    /** How often discover() ran. */
    int calls() const { return m_calls.loadRelaxed(); }

    QString name() const override { return m_name; }
    QList<DiscoveredComputer> discover(int timeoutMs) override;

private:
    QString m_name;
    QList<DiscoveredComputer> m_found;
    int m_delayMs;
    QAtomicInt m_calls;
};
