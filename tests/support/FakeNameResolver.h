#pragma once

#include "platform/NameResolver.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

/**
 * A resolver with answers set by the test. Records every name it is asked; a name can be made
 * slow. Safe on several threads at once.
 */
class FakeNameResolver : public NameResolver
{
public:
    /** hostName resolves to address (empty: does not resolve), after delayMs milliseconds. */
    void setAnswer(const QString &hostName, const QString &address, int delayMs = 0);
    /** Every lookup of a name without an answer of its own takes this long. */
    void setDefaultDelay(int ms);

    /** The names asked so far, in order. */
    QStringList asked() const;

    QString resolveIPv4(const QString &hostName) override;

private:
    struct Answer
    {
        QString address;
        int delayMs = 0;
    };

    mutable QMutex m_mutex;
    QHash<QString, Answer> m_answers;
    int m_defaultDelayMs = 0;
    QStringList m_asked;
};
