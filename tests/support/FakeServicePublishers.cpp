/*
 * Installs a publisher factory for as long as FakeServicePublishers lives. Every publisher the
 * factory makes holds the same call list through a shared_ptr, so the list outlives any publisher
 * and stays readable through calls().
 */
#include "FakeServicePublishers.h"

namespace {

class FakeServicePublisher : public ServicePublisher
{
public:
    explicit FakeServicePublisher(std::shared_ptr<QStringList> calls)
        : m_calls(std::move(calls)) { }
    // Destruction goes through stop(), which appends "stop" only while the publisher is
    // announcing.
    ~FakeServicePublisher() override { stop(); }

    void start(const QString &workgroup, const QString &computer, quint16 port) override
    {
        m_calls->append(QStringLiteral("start %1 %2 %3").arg(workgroup, computer).arg(port));
        m_announcing = true;
    }
    void stop() override
    {
        if (m_announcing)
            m_calls->append(QStringLiteral("stop"));
        m_announcing = false;
    }

private:
    std::shared_ptr<QStringList> m_calls;
    bool m_announcing = false;
};

} // namespace

FakeServicePublishers::FakeServicePublishers()
{
    setServicePublisherFactory(
            [calls = m_calls] { return std::make_unique<FakeServicePublisher>(calls); });
}

FakeServicePublishers::~FakeServicePublishers()
{
    // Installs an empty factory when the holder is destroyed.
    setServicePublisherFactory({});
}
