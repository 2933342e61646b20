#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

/** Helpers for tests that build hosts out of network namespaces. Need root. */
namespace TestNetns {

/** Runs `ip` with args; true when it ended with status 0 within 10 s. */
inline bool ip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** Moves the calling thread into the named namespace; sockets made afterwards belong to it. */
inline bool enter(const QString &netns)
{
    const int fd = ::open(qPrintable(QStringLiteral("/run/netns/") + netns), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

} // namespace TestNetns
