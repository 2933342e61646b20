// A conversation between the main window on host A and a peer on host B, two hosts made of
// network namespaces joined by a veth pair. The peer is played by plain sockets on B, so each
// test decides what B answers and when. Needs root; makes and removes its namespaces itself.
#include "ConversationLog.h"
#include "FakeServicePublishers.h"
#include "MessageBoxes.h"
#include "MessageEdit.h"
#include "TChat.h"
#include "TChatSettings.h"
#include "TLanThread.h"
#include "TestNetns.h"
#include "UDPServer.h"
#include "platform/ProgramStarter.h"
#include "platform/SoundPlayer.h"

#include <QAction>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

#include <unistd.h>

#include <memory>

using TestNetns::enter;
using TestNetns::ip;

namespace {

const QString HostA = QStringLiteral("10.78.1.1"); // the window's host
const QString PeerIP = QStringLiteral("10.78.1.2"); // a copy that answers as told
const QString SilentIP = QStringLiteral("10.78.1.3"); // takes messages, never answers
const QString ClosedIP = QStringLiteral("10.78.1.4"); // B's address where nothing listens

QString node(const QString &address)
{
    return QStringLiteral("\\\\") + address;
}

// Records the file names it is asked to play instead of playing them. The list belongs to the test
// object and must outlive the player.
class CountingSound final : public SoundPlayer
{
public:
    explicit CountingSound(QStringList *played) : m_played(played) { }
    void playAsync(const QString &fileName) override { m_played->append(fileName); }

private:
    QStringList *m_played;
};

struct Started
{
    QString program;
    QStringList arguments;
    QByteArray input;
};

// Records each program start with its arguments and standard input instead of running it, so net
// send can be checked without an external program.
class RecordingStarter final : public ProgramStarter
{
public:
    explicit RecordingStarter(QList<Started> *started) : m_started(started) { }
    void start(const QString &program, const QStringList &arguments,
               const QByteArray &input) override
    {
        m_started->append({program, arguments, input});
    }

private:
    QList<Started> *m_started;
};

// The copy on host B at PeerIP:8888: records every message and answers it as told, after a
// delay if asked. Runs on the test's thread, so its answers go out while the window's wait
// handles events.
class Peer : public QObject
{
public:
    QByteArray answer = ConversationLog::AnswerOK; ///< empty: no answer
    int delayMs = 0;
    // Runs just before an answer is written, letting a test act at the moment the window is still
    // waiting for that answer.
    std::function<void()> beforeAnswer;
    QList<QByteArray> received;

    // Connects before binding, so no datagram that arrives right after the bind goes unnoticed.
    // The port is the fixed one the window sends to.
    bool bind(const QString &address)
    {
        connect(&socket, &QUdpSocket::readyRead, this, &Peer::read);
        return socket.bind(QHostAddress(address), UDPServer::DefaultPortValue);
    }

    QUdpSocket socket;

private:
    void read()
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            received.append(d.data());
            if (answer.isEmpty())
                continue;
            // The sender's address and port are captured by value, so a delayed reply still
            // reaches the right socket after the loop has moved on.
            const auto reply = [this, to = d.senderAddress(), port = d.senderPort()] {
                if (beforeAnswer)
                    beforeAnswer();
                socket.writeDatagram(answer, to, port);
            };
            // With a delay, the reply is left to a timer on this thread. It goes out only while
            // something, such as the window's wait for an answer, runs the event loop.
            if (delayMs > 0)
                QTimer::singleShot(delayMs, this, reply);
            else
                reply();
        }
    }
};

// Bytes waiting in the receive queue of this namespace's socket on port 8888, as the kernel
// reports it; -1 when there is none.
qint64 receiveQueueBytes()
{
    // This file lists the UDP sockets of the calling thread's network namespace, so the thread
    // must be in host A's namespace when this is called.
    QFile udp(QStringLiteral("/proc/thread-self/net/udp"));
    if (!udp.open(QIODevice::ReadOnly))
        return -1;
    // The kernel writes ports as four upper-case hex digits after a colon. Port 8888, for example,
    // gives ":22B8 ".
    const QString port = QStringLiteral(":%1 ")
                                 .arg(UDPServer::DefaultPortValue, 4, 16, QLatin1Char('0'))
                                 .toUpper();
    for (const QByteArray &line : udp.readAll().split('\n')) {
        // The fields are: slot, local address, remote address, state, tx_queue:rx_queue, and so
        // on. A blank is appended to the local address so the match must end exactly at its port,
        // which keeps the remote address out of the match. Then the hex value after the colon in
        // field 4 is the number of bytes waiting.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx_queue:rx_queue ...
        if (fields.size() > 4 && (fields.at(1) + ' ').endsWith(port.toLatin1()))
            return fields.at(4).split(':').value(1).toLongLong(nullptr, 16);
    }
    return -1;
}

} // namespace

class tst_Conversation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void confirmedSend_data();
    void confirmedSend();
    void failedSend_data();
    void failedSend();
    void refusals_data();
    void refusals();
    void staleAnswerDoesNotConfirm();
    void confirmedAfterTreeEmptied();
    void messagesDuringWait();
    void netSend_data();
    void netSend();

    void receive_data();
    void receive();
    void fromThisComputer();
    void lastMatchNames();
    void answerFailureStillRecorded();
    void randomDatagrams();

private:
    void selectNode(const QString &text);
    QList<QByteArray> sendFromB(const QByteArray &message, const QString &from = PeerIP);

    // Owns both namespaces. Resetting it in cleanupTestCase moves this thread back home and
    // deletes them.
    std::unique_ptr<TestNetns::TwoHosts> m_hosts;
    QString m_a;
    QString m_b;
    std::unique_ptr<Peer> m_peer;
    std::unique_ptr<Peer> m_silent;
    std::unique_ptr<QUdpSocket> m_bSender; ///< B's socket for messages to A
    // Lives for the whole test case, so every publisher the windows make records its calls here
    // and announces nothing.
    FakeServicePublishers m_publishers;
    // A fresh window for each test. init points the global Chat and ChatSettings at it.
    std::unique_ptr<TChat> m_chat;
    // Filled by the fake sound player and the fake program starter that init installs into each
    // window.
    QStringList m_played;
    QList<Started> m_started;
};

void tst_Conversation::initTestCase()
{
    // Skips rather than fails, since network namespaces cannot be made without root.
    if (::geteuid() != 0)
        QSKIP("needs root to make network namespaces");
    // The prefix plus the process id keeps these namespace names apart from those of other runs.
    m_hosts = std::make_unique<TestNetns::TwoHosts>(QStringLiteral("plcv"));
    QVERIFY(m_hosts->ok());
    m_a = m_hosts->a;
    m_b = m_hosts->b;
    // The veth pair joins the hosts: plcva stays in A, and plcvb is created directly inside B.
    QVERIFY(ip({"-n", m_a, "link", "add", "plcva", "type", "veth", "peer", "name", "plcvb", "netns",
                m_b}));
    QVERIFY(ip({"-n", m_a, "addr", "add", HostA + "/24", "dev", "plcva"}));
    // All three B addresses sit on B's one interface, in the same /24 as HostA, so A reaches each
    // of them directly.
    for (const QString &address : {PeerIP, SilentIP, ClosedIP})
        QVERIFY(ip({"-n", m_b, "addr", "add", address + "/24", "dev", "plcvb"}));
    QVERIFY(ip({"-n", m_a, "link", "set", "plcva", "up"}));
    QVERIFY(ip({"-n", m_b, "link", "set", "plcvb", "up"}));

    // B's sockets are made inside B and stay there; then this thread is host A for good.
    QVERIFY(enter(m_b));
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->bind(PeerIP));
    m_silent = std::make_unique<Peer>();
    m_silent->answer.clear();
    QVERIFY(m_silent->bind(SilentIP));
    m_bSender = std::make_unique<QUdpSocket>();
    // Bound to PeerIP, so messages from B carry the peer's address, which the receive tests match
    // against the LAN list.
    QVERIFY(m_bSender->bind(QHostAddress(PeerIP), 0));
    QVERIFY(enter(m_a));
}

void tst_Conversation::cleanupTestCase()
{
    // B's sockets are closed before the namespaces are deleted.
    m_peer.reset();
    m_silent.reset();
    m_bSender.reset();
    m_hosts.reset();
}

void tst_Conversation::init()
{
    // The record of message boxes is global across tests, so it is cleared before each test.
    MessageBoxes::clearShown();
    // No test expects more than one box; a second one is answered too, and then seen.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    m_played.clear();
    m_started.clear();
    // The peer is reset to answer OK at once and to record nothing old, whatever the previous test
    // set.
    m_peer->answer = ConversationLog::AnswerOK;
    m_peer->delayMs = 0;
    m_peer->beforeAnswer = nullptr;
    m_peer->received.clear();
    m_silent->received.clear();

    m_chat = std::make_unique<TChat>();
    // The globals Chat and ChatSettings now point at this test's window; cleanup clears
    // ChatSettings again.
    Chat = m_chat.get();
    ChatSettings = new TChatSettings(m_chat.get());
    m_chat->setSoundPlayer(std::make_unique<CountingSound>(&m_played));
    m_chat->setProgramStarter(std::make_unique<RecordingStarter>(&m_started));
    // The window's first scan walks this host's neighbourhood; the tests set the tree and the
    // list themselves once it is over.
    QTRY_VERIFY_WITH_TIMEOUT(!LanThread->isScanning(), 30000);
    // Replaces whatever the scan found with a fixed tree: one group and the four test addresses,
    // including HostA for the checks against sending to itself.
    m_chat->clearTree();
    m_chat->addGroupNode(QStringLiteral("TESTGROUP"));
    for (const QString &address : {PeerIP, SilentIP, ClosedIP, HostA})
        m_chat->addComputerNode(node(address));
    m_chat->show();
}

void tst_Conversation::cleanup()
{
    // The window is destroyed before the global settings pointer is cleared.
    m_chat.reset();
    ChatSettings = nullptr;
    MessageBoxes::clearShown();
    // Answers still travelling belong to no later test.
    QTest::qWait(20);
    // Emptying the queue after the short wait keeps a late "OK" from being taken as the answer in
    // the next test's sendFromB.
    while (m_bSender->hasPendingDatagrams())
        m_bSender->receiveDatagram();
}

void tst_Conversation::selectNode(const QString &text)
{
    // MatchRecursive searches inside the groups. Exactly one hit is required, so a selection
    // cannot land on the wrong node.
    const QList<QTreeWidgetItem *> found
            = m_chat->TreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY2(found.size() == 1, qPrintable(text));
    m_chat->TreeView->setCurrentItem(found.first());
    QCOMPARE(m_chat->TreeView->selectedItems().size(), 1);
}

// Sends a message from B to the window and returns the answers B got for it.
QList<QByteArray> tst_Conversation::sendFromB(const QByteArray &message, const QString &from)
{
    QUdpSocket *socket = m_bSender.get();
    std::unique_ptr<QUdpSocket> other;
    // Any source other than PeerIP gets its own socket, bound inside the namespace that owns the
    // address: HostA and 127.x belong to A, every other address to B.
    if (from != PeerIP) {
        other = std::make_unique<QUdpSocket>();
        enter(from == HostA || from.startsWith(QLatin1String("127.")) ? m_a : m_b);
        other->bind(QHostAddress(from), 0);
        // The thread returns to A at once; the new socket stays in the namespace it was made in.
        enter(m_a);
        socket = other.get();
    }
    socket->writeDatagram(message, QHostAddress(HostA), UDPServer::DefaultPortValue);
    QList<QByteArray> answers;
    // Waits up to 5 s for the first answer, then takes whatever else is already queued. No answer
    // at all gives an empty list.
    if (!QTest::qWaitFor([&] { return socket->hasPendingDatagrams(); }, 5000))
        return answers;
    while (socket->hasPendingDatagrams())
        answers.append(socket->receiveDatagram().data());
    return answers;
}

// Sending

void tst_Conversation::confirmedSend_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("logged");

    QTest::newRow("plain") << "hello B" << QByteArray("hello B") << "hello B";
    // On the wire the text is UTF-8 with each line break sent as CR LF, while the log keeps the
    // plain line break.
    QTest::newRow("line break and non-ASCII letters as UTF-8 with CR LF")
            << u"Grüße\nзавтра"_qs
            << QByteArray("Gr\xc3\xbc\xc3\x9f"
                          "e\r\n\xd0\xb7\xd0\xb0\xd0\xb2"
                          "\xd1\x82\xd1\x80\xd0\xb0")
            << u"Grüße\nзавтра"_qs;
    // Text made only of blanks and line breaks counts as something to send.
    QTest::newRow("blanks and line breaks only are sent")
            << " \n " << QByteArray(" \r\n ") << " \n ";
}

void tst_Conversation::confirmedSend()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, wire);
    QFETCH(QString, logged);

    selectNode(node(PeerIP));
    m_chat->MemoEdit->setPlainText(typed);
    m_chat->SpeedButton4->click();

    // The click returns only after the answer has been handled, so by now the peer already holds
    // the message and no box was recorded.
    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(m_peer->received, QList<QByteArray> {wire});
    QCOMPARE(m_chat->MemoEdit->toPlainText(), QString());
    const QRegularExpression entry(
            QStringLiteral("^TO: \\\\\\\\10\\.78\\.1\\.2\\t"
                           "\\d\\d\\.\\d\\d\\.\\d{4}   \\d\\d:\\d\\d:\\d\\d\\n")
            + QRegularExpression::escape(logged) + QStringLiteral("\\n\\n$"));
    const QString sent = m_chat->Memo2->toPlainText();
    QVERIFY2(entry.match(sent).hasMatch(), qPrintable(sent));
    // Memo3 holds all traffic, so after a single send it equals Memo2. Memo1, the incoming log,
    // stays empty.
    QCOMPARE(m_chat->Memo3->toPlainText(), sent);
    QCOMPARE(m_chat->Memo1->toPlainText(), QString());
}

void tst_Conversation::failedSend_data()
{
    QTest::addColumn<QString>("addressee");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("atOnce");

    // A fault answer from the peer and any other text both count as no answer.
    QTest::newRow("the peer refuses with fault") << PeerIP << ConversationLog::AnswerFault << true;
    QTest::newRow("the peer answers something else") << PeerIP << QByteArray("ok") << true;
    // Nothing listens at ClosedIP, and the row expects the failure well before the full wait is
    // over.
    QTest::newRow("no copy runs there: fails at once") << ClosedIP << QByteArray() << true;
    // SilentIP takes the message but never answers, so the whole wait runs out.
    QTest::newRow("the copy there never answers") << SilentIP << QByteArray() << false;
}

void tst_Conversation::failedSend()
{
    QFETCH(QString, addressee);
    QFETCH(QByteArray, answer);
    QFETCH(bool, atOnce);

    // Only the rows addressed to PeerIP use this answer; the other addresses ignore it.
    m_peer->answer = answer;
    selectNode(node(addressee));
    m_chat->MemoEdit->setPlainText(QStringLiteral("are you there?"));
    // The wait for an answer is about five seconds. 4900 ms leaves room for timer slack, and 4000
    // ms separates an early failure from the full wait.
    QElapsedTimer waited;
    waited.start();
    m_chat->Sendmessage1->trigger();

    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().text,
             QStringLiteral("The computer-addressee does not answer."));
    QCOMPARE(MessageBoxes::shown().first().icon, QMessageBox::NoIcon);
    // Telling a refusal from the full five-second wait, not a speed target.
    if (atOnce)
        QVERIFY2(waited.elapsed() < 4000, qPrintable(QString::number(waited.elapsed())));
    else
        QVERIFY(waited.elapsed() >= 4900);
    // After a failure the typed text stays in the editor and neither log gains an entry.
    QCOMPARE(m_chat->MemoEdit->toPlainText(), QStringLiteral("are you there?"));
    QCOMPARE(m_chat->Memo2->toPlainText(), QString());
    QCOMPARE(m_chat->Memo3->toPlainText(), QString());
}

void tst_Conversation::refusals_data()
{
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("netSend");
    QTest::addColumn<QString>("sentence");

    const QString select = QStringLiteral("Select the computer-addressee.");
    QTest::newRow("nothing selected") << ""
                                      << "hi" << false << select;
    QTest::newRow("nothing selected, net send") << ""
                                                << "hi" << true << select;
    QTest::newRow("a workgroup selected") << "TESTGROUP"
                                          << "hi" << false << select;
    QTest::newRow("a workgroup selected, net send") << "TESTGROUP"
                                                    << "hi" << true << select;
    QTest::newRow("this computer") << node(HostA) << "hi" << false
                                   << "It is impossible to send the message to the itself.";
    // Both checks would refuse here, and the expected sentence shows that the check for sending to
    // itself comes first.
    QTest::newRow("this computer with nothing typed: the self check first")
            << node(HostA) << "" << false << "It is impossible to send the message to the itself.";
    QTest::newRow("nothing typed") << node(PeerIP) << "" << false << "There is nothing to send.";
}

void tst_Conversation::refusals()
{
    QFETCH(QString, selected);
    QFETCH(QString, typed);
    QFETCH(bool, netSend);
    QFETCH(QString, sentence);

    if (!selected.isEmpty())
        selectNode(selected);
    else
        m_chat->TreeView->clearSelection();
    // Net send mode is switched on before the send, and the addressee checks must still refuse.
    if (netSend)
        m_chat->SpeedButton3->click();
    m_chat->MemoEdit->setPlainText(typed);
    m_chat->Sendmessage1->trigger();

    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().text, sentence);
    QCOMPARE(m_chat->MemoEdit->toPlainText(), typed);
    // A refused send reaches neither the peer nor an external program, and nothing is logged.
    QVERIFY(m_peer->received.isEmpty());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_chat->Memo3->toPlainText(), QString());
}

void tst_Conversation::staleAnswerDoesNotConfirm()
{
    // The peer's "OK" comes after the wait has given up on the first message.
    m_peer->delayMs = 5500;
    // The 5500 ms delay is just past the five-second wait, so the "OK" arrives late but within the
    // one-second pause after the failure.
    selectNode(node(PeerIP));
    m_chat->MemoEdit->setPlainText(QStringLiteral("first"));
    m_chat->Sendmessage1->trigger();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QTest::qWait(1000); // the late "OK" is now waiting at the sending socket

    // A copy that takes the message but never answers: the old "OK" must not count.
    MessageBoxes::clearShown();
    // A fresh answer for the box that the second send is expected to show.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    selectNode(node(SilentIP));
    m_chat->MemoEdit->setPlainText(QStringLiteral("second"));
    m_chat->Sendmessage1->trigger();

    // The message did reach SilentIP, so the failure box can only come from the missing answer.
    QCOMPARE(m_silent->received, QList<QByteArray> {"second"});
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().text,
             QStringLiteral("The computer-addressee does not answer."));
    QCOMPARE(m_chat->MemoEdit->toPlainText(), QStringLiteral("second"));
    QCOMPARE(m_chat->Memo2->toPlainText(), QString());
}

void tst_Conversation::confirmedAfterTreeEmptied()
{
    // A scan empties the tree while the message waits for its answer.
    m_peer->delayMs = 100;
    // Clearing the tree just before the answer leaves no node selected when the answer arrives.
    // The entry must still name the address the message went to.
    m_peer->beforeAnswer = [this] { m_chat->clearTree(); };
    selectNode(node(PeerIP));
    m_chat->MemoEdit->setPlainText(QStringLiteral("confirmed"));
    m_chat->Sendmessage1->trigger();

    QVERIFY(MessageBoxes::shown().isEmpty());
    QVERIFY(m_chat->TreeView->selectedItems().isEmpty());
    QVERIFY2(m_chat->Memo2->toPlainText().startsWith(u"TO: \\\\10.78.1.2\t"_qs),
             qPrintable(m_chat->Memo2->toPlainText()));
    QVERIFY(m_chat->Memo2->toPlainText().endsWith(QStringLiteral("\nconfirmed\n\n")));
    QCOMPARE(m_chat->MemoEdit->toPlainText(), QString());
}

void tst_Conversation::messagesDuringWait()
{
    // B writes to A while A waits for B's answer: A answers and logs it inside the wait.
    QList<QByteArray> answersToB;
    m_peer->delayMs = 300;
    // sendFromB runs inside the peer's reply, which itself runs inside the window's wait, and it
    // waits up to 5 s for A's own "OK" before the peer's answer goes out.
    m_peer->beforeAnswer = [&] { answersToB = sendFromB("meanwhile"); };
    selectNode(node(PeerIP));
    m_chat->MemoEdit->setPlainText(QStringLiteral("question"));
    m_chat->Sendmessage1->trigger();

    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(answersToB, QList<QByteArray> {"OK"});
    const QString all = m_chat->Memo3->toPlainText();
    // The incoming entry must start Memo3 and the outgoing one follow it. The message from B was
    // logged during the wait, and the sent one only once its answer came.
    const qsizetype from = all.indexOf(QStringLiteral("FROM: "));
    const qsizetype to = all.indexOf(QStringLiteral("TO: "));
    QVERIFY2(from == 0 && to > from, qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("\nmeanwhile\n\n")));
}

void tst_Conversation::netSend_data()
{
    QTest::addColumn<QString>("addressee");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("input");

    // Shell characters must arrive unchanged as standard input bytes, with the line break sent as
    // CR LF.
    QTest::newRow("a text with shell characters stays text")
            << PeerIP << "a \"quote\"; $(rm -rf /) `id`\nnext"
            << QByteArray("a \"quote\"; $(rm -rf /) `id`\r\nnext");
    // Net send skips both the empty-text check and the self check that the UDP send makes.
    QTest::newRow("nothing typed is not refused") << PeerIP << "" << QByteArray();
    QTest::newRow("this computer is not refused") << HostA << "hi" << QByteArray("hi");
}

void tst_Conversation::netSend()
{
    QFETCH(QString, addressee);
    QFETCH(QString, typed);
    QFETCH(QByteArray, input);

    m_chat->SpeedButton3->click();
    selectNode(node(addressee));
    m_chat->MemoEdit->setPlainText(typed);
    m_chat->Sendmessage1->trigger();

    // Exactly one program start: smbclient, with -M, the addressee and -I among its arguments, and
    // the typed text on standard input.
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().program, QStringLiteral("smbclient"));
    const QStringList args = m_started.first().arguments;
    QVERIFY2(args.contains(QStringLiteral("-M")) && args.contains(addressee)
                     && args.contains(QStringLiteral("-I")),
             qPrintable(args.join(u' ')));
    QCOMPARE(m_started.first().input, input);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().text,
             QStringLiteral("Message sended using \"Net Send ") + node(addressee)
                     + QStringLiteral(" msg\""));
    QCOMPARE(m_chat->MemoEdit->toPlainText(), QString());
    // The UDP peer gets nothing and Memo3 stays empty, so net send leaves no log entry.
    QVERIFY(m_peer->received.isEmpty());
    QCOMPARE(m_chat->Memo3->toPlainText(), QString());
}

// Receiving

void tst_Conversation::receive_data()
{
    // titleMode picks the entry header. Mode 0 uses the known name, or falls back to address:port
    // and asks for a new scan. Mode 1 always shows address:port. Mode 2 shows "name,
    // address:port".
    QTest::addColumn<int>("titleMode");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("titlePattern");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refresh");

    // Regex for the peer's address with any source port, and for the name \\BEE with both
    // backslashes escaped.
    const QString ipPort = QStringLiteral("10\\.78\\.1\\.2:\\d+");
    const QString name = QStringLiteral("\\\\\\\\BEE");
    QTest::newRow("0, known name")
            << 0 << true << true << QByteArray("hi") << name << "hi" << false;
    QTest::newRow("0, unknown: address:port and a new scan")
            << 0 << false << true << QByteArray("hi") << ipPort << "hi" << true;
    QTest::newRow("1, known name: address:port")
            << 1 << true << true << QByteArray("hi") << ipPort << "hi" << false;
    QTest::newRow("2, known name")
            << 2 << true << true << QByteArray("hi") << name + ", " + ipPort << "hi" << false;
    QTest::newRow("2, unknown: starts with a comma, no scan")
            << 2 << false << true << QByteArray("hi") << ", " + ipPort << "hi" << false;
    QTest::newRow("sound off: same entry, silent")
            << 1 << false << false << QByteArray("quiet") << ipPort << "quiet" << false;
    QTest::newRow("empty message") << 1 << false << true << QByteArray() << ipPort << "" << false;
    // NUL bytes are shown as U+2400, the visible symbol for NUL, and the text after them is kept.
    QTest::newRow("NUL bytes shown, nothing cut") << 1 << false << true << QByteArray("a\0b\0c", 5)
                                                  << ipPort << u"a\u2400b\u2400c"_qs << false;
    // The four bytes are not valid UTF-8, so each byte becomes one character.
    QTest::newRow("invalid UTF-8 read as 8-bit text")
            << 1 << false << true << QByteArray("gr\xfc\xdf") << ipPort << u"grüß"_qs << false;
    QTest::newRow("UTF-8 with CR LF")
            << 1 << false << true << QByteArray("\xc3\xbc\r\nz") << ipPort << u"ü\nz"_qs << false;
}

void tst_Conversation::receive()
{
    QFETCH(int, titleMode);
    QFETCH(bool, known);
    QFETCH(bool, sound);
    QFETCH(QByteArray, message);
    QFETCH(QString, titlePattern);
    QFETCH(QString, shown);
    QFETCH(bool, refresh);

    // Title mode is chosen through the settings' button group, where each button's id is the mode.
    ChatSettings->titleModeButtons()->button(titleMode)->click();
    m_chat->Playsoundonnewmessage1->setChecked(sound);
    // Putting \\BEE at PeerIP into the LAN list lets the window name the sender.
    if (known) {
        LanThread->LAN.AddGroup(QStringLiteral("TESTGROUP"));
        LanThread->LAN.AddComp(QStringLiteral("TESTGROUP"), QStringLiteral("\\\\BEE"), PeerIP);
    }
    // Counts the triggers of Refresh1, which is how a new scan is asked for.
    QSignalSpy refreshes(m_chat->Refresh1, &QAction::triggered);

    // The port in an address:port header must be that of B's sending socket.
    const quint16 sourcePort = m_bSender->localPort();
    QCOMPARE(sendFromB(message), QList<QByteArray> {"OK"});
    QTRY_VERIFY(!m_chat->Memo1->toPlainText().isEmpty());

    const QString incoming = m_chat->Memo1->toPlainText();
    const QRegularExpression entry(QStringLiteral("^FROM: ") + titlePattern
                                   + QStringLiteral("\\t\\d\\d\\.\\d\\d\\.\\d{4}   "
                                                    "\\d\\d:\\d\\d:\\d\\d\\n")
                                   + QRegularExpression::escape(shown) + QStringLiteral("\\n\\n$"));
    QVERIFY2(entry.match(incoming).hasMatch(), qPrintable(incoming));
    // Where the header shows address:port, the port must be the real source port, followed
    // directly by the tab.
    if (titlePattern.contains(QLatin1Char(':')))
        QVERIFY2(incoming.contains(QStringLiteral(":%1\t").arg(sourcePort)), "source port");
    QCOMPARE(m_chat->Memo3->toPlainText(), incoming);
    QCOMPARE(m_chat->Memo2->toPlainText(), QString());
    // GetMsg.wav is played once per message while sound is on, and nothing is played when it is
    // off.
    QCOMPARE(m_played, sound ? QStringList {"GetMsg.wav"} : QStringList());
    QCOMPARE(refreshes.size(), refresh ? 1 : 0);
}

void tst_Conversation::fromThisComputer()
{
    // From the address the window itself goes by: refused, silent, not logged.
    QCOMPARE(sendFromB("me", HostA), QList<QByteArray> {"fault"});
    // From another address of this computer: another computer as far as the logs go.
    QCOMPARE(sendFromB("via loopback", QStringLiteral("127.0.0.1")), QList<QByteArray> {"OK"});
    // Only the loopback message is logged.
    QTRY_VERIFY(!m_chat->Memo1->toPlainText().isEmpty());
    const QString incoming = m_chat->Memo1->toPlainText();
    QVERIFY2(incoming.startsWith(QStringLiteral("FROM: 127.0.0.1:")), qPrintable(incoming));
    // The message from HostA must not appear anywhere in the incoming log.
    QVERIFY(!incoming.contains(QStringLiteral("\nme\n")));
    // A single sound: the refused message was silent.
    QCOMPARE(m_played.size(), 1);
}

void tst_Conversation::lastMatchNames()
{
    TLAN &lan = LanThread->LAN;
    for (const QString &group : {QStringLiteral("G1"), QStringLiteral("G2")})
        lan.AddGroup(group);
    // A computer without an address must never match the sender.
    lan.AddComp(QStringLiteral("G1"), QStringLiteral("\\\\UNRESOLVED"), QString());
    lan.AddComp(QStringLiteral("G1"), QStringLiteral("\\\\FIRST"), PeerIP);
    lan.AddComp(QStringLiteral("G2"), QStringLiteral("\\\\LAST"), PeerIP);
    lan.AddComp(QStringLiteral("G2"), QStringLiteral("\\\\OTHER"), SilentIP);
    // Group 1 is G2 (added last, at the head); its computer 2 is \\LAST. Group 2 is G1.
    QCOMPARE(lan.CompName(lan.GroupName(1), 2), QStringLiteral("\\\\LAST"));

    // PeerIP belongs to both \\LAST, in group 1, and \\FIRST, in group 2. The header must name
    // \\FIRST, the match found last when the groups are walked in index order.
    QCOMPARE(sendFromB("who"), QList<QByteArray> {"OK"});
    QTRY_VERIFY(!m_chat->Memo1->toPlainText().isEmpty());
    QVERIFY2(m_chat->Memo1->toPlainText().startsWith(QStringLiteral("FROM: \\\\FIRST\t")),
             qPrintable(m_chat->Memo1->toPlainText()));
}

void tst_Conversation::answerFailureStillRecorded()
{
    // A binding whose SendDatagram always throws, so the test sees what the window does when its
    // answer fails.
    struct FailingBinding final : UDPBinding
    {
        void SendDatagram(const QString &, quint16, const QByteArray &) override
        {
            throw std::runtime_error("Not all bytes sent.");
        }
    } binding;
    binding.SenderAddress = PeerIP;
    binding.SenderPort = 40000;
    ChatSettings->titleModeButtons()->button(1)->click();

    // The exception must come out of UDPserverRead rather than be swallowed there.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             m_chat->UDPserverRead(m_chat->UDPServer, "kept", binding));
    // The entry is still in the log, so the window logs a message before it answers it.
    QVERIFY2(m_chat->Memo1->toPlainText().startsWith(QStringLiteral("FROM: 10.78.1.2:40000\t")),
             qPrintable(m_chat->Memo1->toPlainText()));
    QVERIFY(m_chat->Memo3->toPlainText().endsWith(QStringLiteral("\nkept\n\n")));
}

void tst_Conversation::randomDatagrams()
{
    // Fixed seed: 10,000 datagrams of 0 to 65507 bytes. Those the endpoint takes get one answer
    // and one entry each, the rest nothing.
    ChatSettings->titleModeButtons()->button(1)->click();
    m_chat->hide();
    QRandomGenerator random(20261217);
    QUdpSocket *b = m_bSender.get();
    const QRegularExpression header(
            QStringLiteral("^FROM: 10\\.78\\.1\\.2:%1\\t").arg(b->localPort()),
            QRegularExpression::MultilineOption);
    int taken = 0;
    int answers = 0;
    for (int i = 0; i < 10000; ++i) {
        // bounded(65508) gives sizes from 0 to 65507 inclusive, up to the largest IPv4 UDP
        // payload.
        const int size = int(random.bounded(65508));
        // Rounds up to whole 32-bit words: 5 bytes need 2 words. The datagram then takes only the
        // first size bytes.
        std::vector<quint32> words((size + 3) / 4);
        random.fillRange(words.data(), qsizetype(words.size()));
        const QByteArray datagram(reinterpret_cast<const char *>(words.data()), size);
        QCOMPARE(b->writeDatagram(datagram, QHostAddress(HostA), UDPServer::DefaultPortValue),
                 qint64(size));
        // Each datagram the endpoint takes must be answered within 5 s, before the next one is
        // sent.
        if (size <= UDPServer::BufferSizeValue) {
            ++taken;
            QVERIFY2(QTest::qWaitFor([&] { return b->hasPendingDatagrams(); }, 5000),
                     qPrintable(QStringLiteral("no answer to datagram %1 of %2 bytes")
                                        .arg(i)
                                        .arg(size)));
        } else {
            // The endpoint drops it before the next one goes, so that the socket's queue never
            // overflows and loses one that should be answered.
            QVERIFY(QTest::qWaitFor([] { return receiveQueueBytes() == 0; }, 5000));
        }
        // Every reply must be "OK", and the replies counted so far must equal the datagrams taken
        // so far, which catches both extra and missing answers.
        while (b->hasPendingDatagrams()) {
            QCOMPARE(b->receiveDatagram().data(), QByteArray("OK"));
            ++answers;
        }
        QCOMPARE(answers, taken);
    }
    // One last message: every answer that could still come would have come before its own.
    QCOMPARE(sendFromB("end"), QList<QByteArray> {"OK"});
    ++taken;
    // The final message counts as taken, and its "OK" is the one reply the loop did not count.
    QCOMPARE(answers + 1, taken);
    int entries = 0;
    // With MultilineOption, every line that starts with this exact sender header is counted as one
    // entry.
    auto it = header.globalMatch(m_chat->Memo1->toPlainText());
    while (it.hasNext()) {
        it.next();
        ++entries;
    }
    // One log entry per taken datagram, the final message included.
    QCOMPARE(entries, taken);
    // Subtracting 1 leaves the final message out of the reported count.
    qInfo("%d of 10000 datagrams taken", taken - 1);
}

// QTEST_MAIN makes a full application, which the window and its widgets need.
QTEST_MAIN(tst_Conversation)
#include "tst_conversation.moc"
