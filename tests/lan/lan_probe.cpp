// Drives the real neighbourhood layer from a shell script, on a host of a namespace LAN:
//   lan_probe publish [WORKGROUP]   announces this copy as the program does, until SIGTERM
//   lan_probe scan                  scans, then prints "result=1 ms=2013" and one line
//                                   "GROUP<TAB>\\NAME<TAB>ADDRESS" per computer
//   lan_probe present               prints "present=1" when a network is present, else 0
//   lan_probe resolve NAME...       resolves each "\\NAME" on two threads at once, 5 times,
//                                   and prints "NAME<TAB>ADDRESS" per distinct answer

#include "TLAN.h"
#include "platform/LocalIdentity.h"
#include "platform/ParlaneService.h"
#include "platform/ServicePublisher.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

int publish(const QString &workgroup)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::unique_ptr<ServicePublisher> publisher;
    if (workgroup.isEmpty()) {
        publisher = publishThisCopy();
    } else {
        publisher = createServicePublisher();
        publisher->start(workgroup, ownComputerName(), ParlaneServicePort);
    }
    std::printf("publishing\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    publisher->stop();
    return 0;
}

int scan()
{
    TLAN lan;
    QElapsedTimer timer;
    timer.start();
    const bool result = lan.ScanLAN();
    std::printf("result=%d ms=%lld\n", int(result), timer.elapsed());
    for (int i = 1; i <= lan.GroupCount(); ++i) {
        const QString group = lan.GroupName(i);
        for (int k = 1; k <= lan.CompCount(group); ++k) {
            std::printf("%s\t%s\t%s\n", qPrintable(group), qPrintable(lan.CompName(group, k)),
                        qPrintable(lan.CompIP(group, k)));
        }
    }
    return 0;
}

int resolve(const QStringList &names)
{
    const TLAN lan;
    QMutex mutex;
    QSet<QString> answers;
    auto work = [&] {
        for (int round = 0; round < 5; ++round) {
            for (const QString &name : names) {
                const QString address = lan.NameToIP(QStringLiteral("\\\\") + name);
                QMutexLocker lock(&mutex);
                answers.insert(name + QLatin1Char('\t') + address);
            }
        }
    };
    std::unique_ptr<QThread> other(QThread::create(work));
    other->start();
    work();
    other->wait();
    QStringList lines = answers.values();
    lines.sort();
    for (const QString &line : std::as_const(lines))
        std::printf("%s\n", qPrintable(line));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString mode = args.value(0);
    if (mode == QLatin1String("publish"))
        return publish(args.value(1));
    if (mode == QLatin1String("scan"))
        return scan();
    if (mode == QLatin1String("present")) {
        std::printf("present=%d\n", int(TLAN().NetworkPresent()));
        return 0;
    }
    if (mode == QLatin1String("resolve"))
        return resolve(args.mid(1));
    std::fprintf(stderr,
                 "usage: lan_probe publish [WORKGROUP] | scan | present | resolve NAME...\n");
    return 2;
}
