#pragma once

#include "platform/ServicePublisher.h"

#include <QStringList>

/**
 * Put in place of the platform's publisher for the life of this object: every publisher made
 * meanwhile announces nothing and records its calls here, as "start WORKGROUP COMPUTER PORT"
 * and "stop" (a publisher's end counts as "stop" when it was announcing). Main thread.
 */
class FakeServicePublishers
{
public:
    FakeServicePublishers();
    ~FakeServicePublishers();
    FakeServicePublishers(const FakeServicePublishers &) = delete;
    FakeServicePublishers &operator=(const FakeServicePublishers &) = delete;

    /** The calls of all publishers made so far, in order. */
    QStringList calls() const { return *m_calls; }

private:
    std::shared_ptr<QStringList> m_calls = std::make_shared<QStringList>();
};
