#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

/**
 * The system's start of another program, left to run on its own. Tests put a fake in place that
 * records what would have been started.
 */
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    /** Starts program with the argument vector (no shell), writes input to its standard input and
     *  closes it, and returns at once: the program's window (none) is hidden, it is not waited for,
     *  its output and result are ignored, and it is reaped when it ends (no zombie). Never throws.
     *  Main thread. */
    virtual void start(const QString &program, const QStringList &arguments,
                       const QByteArray &input)
            = 0;
    static std::unique_ptr<ProgramStarter> createSystem();
};
