#include "QProcessStarter.h"

#include <QProcess>

std::unique_ptr<ProgramStarter> ProgramStarter::createSystem()
{
    return std::make_unique<QProcessStarter>();
}

QProcessStarter::QProcessStarter() : m_running(std::make_shared<int>(0)) { }

void QProcessStarter::start(const QString &program, const QStringList &arguments,
                            const QByteArray &input)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    std::shared_ptr<int> running = m_running;
    ++*running;
    auto done = std::make_shared<bool>(false);
    auto release = [process, running, done] {
        if (*done)
            return;
        *done = true;
        --*running;
        process->deleteLater();
    };
    // A program that ran ends with finished(), whatever errors came before; one that never ran
    // reports only FailedToStart.
    QObject::connect(process, &QProcess::finished, process, release);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [release](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             release();
                     });

    process->start(QIODevice::WriteOnly);
    if (process->state() == QProcess::NotRunning)
        return;
    // Buffered by QProcess and written as the program reads; a program that quits without reading
    // only costs a write error, which is ignored.
    if (!input.isEmpty())
        process->write(input);
    process->closeWriteChannel();
}

int QProcessStarter::running() const
{
    return *m_running;
}
