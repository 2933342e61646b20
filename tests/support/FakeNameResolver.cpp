/*
 * Keeps every answer, the default delay and the record of names behind one mutex. resolveIPv4
 * records the name and copies its answer under the lock, then sleeps outside it, so slow lookups
 * on several threads do not hold each other up.
 */
#include "FakeNameResolver.h"

#include <QThread>

void FakeNameResolver::setAnswer(const QString &hostName, const QString &address, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_answers.insert(hostName, Answer {address, delayMs});
}

void FakeNameResolver::setDefaultDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_defaultDelayMs = ms;
}

QStringList FakeNameResolver::asked() const
{
    QMutexLocker lock(&m_mutex);
    return m_asked;
}

QString FakeNameResolver::resolveIPv4(const QString &hostName)
{
    Answer answer;
    {
        QMutexLocker lock(&m_mutex);
        m_asked.append(hostName);
        // A name without an entry of its own resolves to an empty address after the default delay.
        answer = m_answers.value(hostName, Answer {QString(), m_defaultDelayMs});
    }
    if (answer.delayMs > 0)
        QThread::msleep(ulong(answer.delayMs));
    return answer.address;
}
