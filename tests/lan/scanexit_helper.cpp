// A small program with the scan thread and the program's end path, and nothing else. It starts a
// pass over a slow fake neighbourhood and ends itself part-way through, as the exit commands do:
//   scanexit_helper <hold> <end> <delay ms> <seed>
// hold: "scan"    the enumeration blocks for a minute;
//       "step"    the scan is over and its tree step waits on the busy main thread;
//       "lookup"  a name lookup blocks for a minute;
//       "random"  short random waits everywhere, so the end meets the pass anywhere.
// end:  "quit"    the event loop ends and main() returns;
//       "exit"    std::exit() from inside the handler, as "end the process at once" does.
// The exit code is 0 unless something went wrong; a use of the window after the end aborts.

#include "ScanView.h"
#include "TLanThread.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class ClosingView : public ScanView
{
public:
    bool closed = false;

    void setScanStatus(const QString &) override { use(); }
    void setOwnComputerLine(const QString &) override { use(); }
    void setRefreshEnabled(bool) override { use(); }
    void clearTree() override { use(); }
    void addGroupNode(const QString &) override { use(); }
    void addComputerNode(const QString &) override { use(); }
    void expandTree() override { use(); }

private:
    void use()
    {
        if (closed) {
            std::fputs("the window was used after the end\n", stderr);
            std::abort();
        }
    }
};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: scanexit_helper scan|step|lookup|random quit|exit DELAY SEED\n", stderr);
        return 2;
    }
    const QByteArray hold = argv[1];
    const bool viaExit = QByteArray(argv[2]) == "exit";
    const int delay = std::atoi(argv[3]);
    // One generator per thread, both seeded from the command line, so a failing run repeats.
    const quint32 seed = quint32(std::atoi(argv[4]));
    static QSemaphore scanOver;

    TLanThread::Network net;
    net.scan = [hold, seed] {
        TLAN list;
        QRandomGenerator random(seed);
        if (hold == "scan")
            sleepMs(60000);
        for (int g = 0; g < 5; ++g) {
            const QString group = QStringLiteral("WG%1").arg(g);
            list.AddGroup(group);
            for (int c = 0; c < 20; ++c)
                list.AddComp(group, QStringLiteral("\\\\PC%1-%2").arg(g).arg(c), QString());
            if (hold == "random")
                sleepMs(random.bounded(3));
        }
        scanOver.release();
        return list;
    };
    net.nameToIP = [hold, seed](const QString &name) {
        thread_local QRandomGenerator random(seed + 1);
        if (hold == "lookup")
            sleepMs(60000);
        else if (hold == "random")
            sleepMs(random.bounded(2));
        return name.endsWith(QLatin1String("-7")) ? QStringLiteral("10.0.0.7") : QString();
    };
    net.localAddress = [] { return QStringLiteral("10.0.0.7"); };

    auto *view = new ClosingView;
    LanThread = new TLanThread(view, net);
    LanThread->start(QThread::IdlePriority);
    LanThread->refreshIfIdle();

    const auto endProgram = [&] {
        // The program's end: cut the thread off, free the list, and close the window.
        LanThread->abandon();
        LanThread->LAN.FreeLAN();
        view->closed = true;
        if (viaExit)
            std::exit(0);
        QCoreApplication::quit();
    };
    QTimer poll;
    QTimer::singleShot(delay, [&] {
        if (hold != "step")
            return endProgram();
        // Wait, with events flowing, for the end of the scan; then keep the main thread busy
        // until the scan thread has posted its next step, and end with that step waiting.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!scanOver.tryAcquire())
                return;
            poll.stop();
            sleepMs(20);
            endProgram();
        });
        poll.start(1);
    });
    const int code = app.exec();
    delete view;
    // The thread object stays, like the program's own: it may be inside a blocking call.
    return code;
}
