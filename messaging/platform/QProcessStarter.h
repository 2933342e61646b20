#pragma once

#include "ProgramStarter.h"

#include <memory>

/**
 * The system's program start on Linux, through QProcess. Each program gets a QProcess of its own
 * with no parent, so it lives on after the starter; the QProcess deletes itself, and so reaps the
 * program, when the program ends or fails to start. That happens in the main thread's event loop.
 * A program that cannot be found is dropped without a word. Standard output and error go to
 * /dev/null. Main thread.
 */
class QProcessStarter final : public ProgramStarter
{
public:
    QProcessStarter();

    void start(const QString &program, const QStringList &arguments,
               const QByteArray &input) override;

    /** How many programs started here have neither ended nor failed yet, as the event loop knows.
     */
    int running() const;

private:
    // Shared with the processes, which may end after the starter is gone.
    std::shared_ptr<int> m_running;
};
