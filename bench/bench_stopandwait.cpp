// Stop-and-wait rate to a second copy of the program on another host: messages per second sent
// with the Send command of the main window (each waits for its "OK" and is recorded), beside a
// bare socket that sends the same message and waits for the same answer, on the same path to
// the same running copy. The two hosts are network namespaces joined by a veth pair; rounds of
// the two alternate so that both see the same load. Prints medians and their ratio. Needs root.
// Usage: bench_stopandwait [ROUNDS]
#include "FakeServicePublishers.h"
#include "MessageBoxes.h"
#include "MessageEdit.h"
#include "TChat.h"
#include "TChatSettings.h"
#include "TLanThread.h"
#include "TestNetns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PerRound = 200;
const char PeerAddress[] = "10.79.0.2";
const QByteArray Message = QByteArray("Stop and wait: ") + QByteArray(85, 'm');

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class RawSender
{
public:
    RawSender()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_peer.sin_family = AF_INET;
        m_peer.sin_port = htons(8888);
        ::inet_pton(AF_INET, PeerAddress, &m_peer.sin_addr);
    }
    ~RawSender() { ::close(m_fd); }

    // One message and its answer; false when none came within 5 s or it was not "OK".
    bool exchange(const QByteArray &bytes)
    {
        ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0,
                 reinterpret_cast<const sockaddr *>(&m_peer), sizeof m_peer);
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        char answer[64];
        const ssize_t n = ::recv(m_fd, answer, sizeof answer, 0);
        return n == 2 && answer[0] == 'O' && answer[1] == 'K';
    }

private:
    int m_fd;
    sockaddr_in m_peer {};
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    if (::geteuid() != 0) {
        std::fprintf(stderr, "needs root to make network namespaces\n");
        return 2;
    }
    using TestNetns::ip;
    TestNetns::TwoHosts hosts(QStringLiteral("plsw"));
    const QString a = hosts.a;
    const QString b = hosts.b;
    const bool made = hosts.ok()
            && ip({"-n", a, "link", "add", "plswa", "type", "veth", "peer", "name", "plswb",
                   "netns", b})
            && ip({"-n", a, "addr", "add", "10.79.0.1/24", "dev", "plswa"})
            && ip({"-n", b, "addr", "add", QString::fromLatin1(PeerAddress) + "/24", "dev",
                   "plswb"})
            && ip({"-n", a, "link", "set", "plswa", "up"})
            && ip({"-n", b, "link", "set", "plswb", "up"});
    QProcess copy;
    QTemporaryDir home;
    int status = 1;
    if (made) {
        // The second copy: the real program on host B, without a display.
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(QStringLiteral("ip"),
                   {"netns", "exec", b, "env", "QT_QPA_PLATFORM=offscreen", "HOME=" + home.path(),
                    "XDG_RUNTIME_DIR=" + home.path() + "/run", PARLANE_EXECUTABLE});
        TestNetns::enter(a);
        RawSender raw;
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i)
            up = raw.exchange("are you up?");

        FakeServicePublishers quiet; // this side announces nothing on the real network
        TChat chat;
        Chat = &chat;
        ChatSettings = new TChatSettings(&chat);
        chat.show();
        QElapsedTimer settle;
        settle.start();
        while (LanThread->isScanning() && settle.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        chat.clearTree();
        chat.addGroupNode(QStringLiteral("BENCH"));
        chat.addComputerNode(QStringLiteral("\\\\") + QLatin1String(PeerAddress));
        chat.TreeView->setCurrentItem(chat.TreeView->topLevelItem(0)->child(0));
        const QString text = QString::fromLatin1(Message);

        std::vector<double> viaSend, viaRaw;
        int failures = 0;
        QElapsedTimer timer;
        for (int r = 0; up && r < rounds; ++r) {
            timer.start();
            for (int i = 0; i < PerRound; ++i) {
                chat.MemoEdit->setPlainText(text);
                MessageBoxes::setNextAnswer(QMessageBox::Ok);
                chat.UDPclientSend();
                if (!chat.MemoEdit->toPlainText().isEmpty())
                    ++failures;
            }
            viaSend.push_back(PerRound * 1e9 / double(timer.nsecsElapsed()));
            MessageBoxes::clearShown();
            timer.start();
            for (int i = 0; i < PerRound; ++i)
                failures += raw.exchange(Message) ? 0 : 1;
            viaRaw.push_back(PerRound * 1e9 / double(timer.nsecsElapsed()));
        }
        if (!up) {
            std::fprintf(stderr, "the second copy did not answer\n");
        } else {
            const double send = median(viaSend);
            const double bare = median(viaRaw);
            std::printf("%d rounds of %d messages to a second copy on another host\n", rounds,
                        PerRound);
            std::printf("Send command:  %8.0f messages/s (median)\n", send);
            std::printf("bare socket:   %8.0f messages/s (median)\n", bare);
            std::printf("ratio send/bare: %.2f   unconfirmed: %d\n", send / bare, failures);
            status = failures == 0 ? 0 : 1;
        }
        delete ChatSettings;
        ChatSettings = nullptr;
    }
    copy.kill();
    copy.waitForFinished(5000);
    return status;
}
