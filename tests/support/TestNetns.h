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

/**
 * Two hosts for one test: the namespaces "<prefix><pid>a" and "<prefix><pid>b", made with their
 * loopback up. On destruction the calling thread goes back to the namespace it started in, and
 * both namespaces are removed.
 */
class TwoHosts
{
public:
    explicit TwoHosts(const QString &prefix)
    {
        const QString tag = prefix + QString::number(::getpid());
        a = tag + QLatin1Char('a');
        b = tag + QLatin1Char('b');
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        m_ok = m_home >= 0 && ip({"netns", "add", a}) && ip({"netns", "add", b})
                && ip({"-n", a, "link", "set", "lo", "up"})
                && ip({"-n", b, "link", "set", "lo", "up"});
    }
    ~TwoHosts()
    {
        if (m_home >= 0) {
            ::setns(m_home, CLONE_NEWNET);
            ::close(m_home);
        }
        ip({"netns", "del", a});
        ip({"netns", "del", b});
    }
    TwoHosts(const TwoHosts &) = delete;
    TwoHosts &operator=(const TwoHosts &) = delete;

    /** Whether both namespaces were made. */
    bool ok() const { return m_ok; }

    QString a;
    QString b;

private:
    int m_home = -1;
    bool m_ok = false;
};

} // namespace TestNetns
