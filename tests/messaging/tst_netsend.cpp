/*
 * Checks that NetSend hands one smbclient start to a ProgramStarter, with the message text only as
 * input and never as an argument, so shell characters or leading dashes cannot change the command.
 * It also checks that the real QProcessStarter writes input of any size to the program, reaps it
 * once the event loop has seen it end, and leaves no child behind when the program cannot start.
 * Child processes are counted through /proc, so these tests need Linux.
 */
#include "NetSend.h"
#include "platform/QProcessStarter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// One recorded call to start, kept as given.
struct StartedProgram
{
    QString program;
    QStringList arguments;
    QByteArray input;
};

// Records each start instead of running a program, so the exact program, arguments and input can
// be compared.
class FakeProgramStarter : public ProgramStarter
{
public:
    void start(const QString &program, const QStringList &arguments,
               const QByteArray &input) override
    {
        started.append({program, arguments, input});
    }
    QList<StartedProgram> started;
};

// The processes whose parent is this one, zombies included.
QList<int> childProcesses()
{
    QList<int> children;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    // Entries other than process IDs either have no stat file or, like self, name a process whose
    // parent is not this one.
    for (const QString &pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // For a line like "123 (a) b) S 1 ..." the last ')' closes comm, and +2 skips ") ". That
        // leaves "S 1 ...", where rest[0] is the state and rest[1] the parent's ID.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self.toLatin1())
            children.append(pid.toInt());
    }
    return children;
}

} // namespace

class tst_NetSend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void netSend_data();
    void netSend();
    void sentence();
    void realStarterFeedsInput_data();
    void realStarterFeedsInput();
    void realStarterDropsMissingProgram_data();
    void realStarterDropsMissingProgram();
};

void tst_NetSend::netSend_data()
{
    QTest::addColumn<QString>("computerName");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("arguments");

    const QString option = QStringLiteral("--option=client min protocol=NT1");
    // The leading backslashes of the computer name are dropped after -M, and -N with the protocol
    // option always ends the list.
    const QStringList toPc {"-M", "PC-07", "-I", "192.168.0.5", "-N", option};

    QTest::newRow("plain text") << "\\\\PC-07"
                                << "192.168.0.5" << QByteArray("hello") << toPc;
    // Shell characters reach smbclient only through its input, so the arguments stay the same as
    // for plain text.
    QTest::newRow("quotes and semicolons")
            << "\\\\PC-07"
            << "192.168.0.5" << QByteArray("say \"hi\"; it's 'ok' & done | x") << toPc;
    QTest::newRow("command substitution and backticks")
            << "\\\\PC-07"
            << "192.168.0.5" << QByteArray("$(touch /tmp/x) `id` ${HOME} $PATH") << toPc;
    QTest::newRow("CR LF line breaks")
            << "\\\\PC-07"
            << "192.168.0.5" << QByteArray("first\r\nsecond\r\n\r\n") << toPc;
    QTest::newRow("leading dashes in text")
            << "\\\\PC-07"
            << "192.168.0.5" << QByteArray("-N --help -I 10.0.0.1") << toPc;
    QTest::newRow("UTF-8 text") << "\\\\PC-07"
                                << "192.168.0.5" << QByteArray("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac")
                                << toPc;
    QTest::newRow("empty text") << "\\\\PC-07"
                                << "192.168.0.5" << QByteArray() << toPc;
    // With no address, the -I pair is left out entirely rather than passed empty.
    QTest::newRow("empty address: smbclient finds the name")
            << "\\\\PC-07" << QString() << QByteArray("hello")
            << QStringList {"-M", "PC-07", "-N", option};
    QTest::newRow("name with blank and lower case")
            << "\\\\my pc"
            << "10.1.2.3" << QByteArray("x")
            << QStringList {"-M", "my pc", "-I", "10.1.2.3", "-N", option};
}

void tst_NetSend::netSend()
{
    QFETCH(QString, computerName);
    QFETCH(QString, address);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, arguments);

    FakeProgramStarter starter;
    NetSend(starter, computerName, address, text);

    // Exactly one start per call, whatever the text holds.
    QCOMPARE(starter.started.size(), 1);
    const StartedProgram &started = starter.started.first();
    QCOMPARE(started.program, QStringLiteral("smbclient"));
    QCOMPARE(started.arguments, arguments);
    // The text goes in byte for byte: no line-break conversion, no quoting, and nothing appended
    // to empty text.
    QCOMPARE(started.input, text);
}

void tst_NetSend::sentence()
{
    QCOMPARE(netSendSentence(QStringLiteral("\\\\PC-07")),
             QStringLiteral("Message sended using \"Net Send \\\\PC-07 msg\""));
}

void tst_NetSend::realStarterFeedsInput_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("shell characters and line breaks") << QByteArray("a \"b\"; $(c) `d`\r\n-e\r\n");
    QTest::newRow("empty input") << QByteArray();
    // More than a pipe holds at once, so the write has to go on after start() has returned.
    QByteArray big(200 * 1024, 'x');
    // Every 97th byte becomes a letter, for example byte 97 gets 'a' + 19 = 't'. Chunks written
    // out of order or lost would then not compare equal.
    for (int i = 0; i < big.size(); i += 97)
        big[i] = char('a' + i % 26);
    QTest::newRow("200 KiB") << big;
}

void tst_NetSend::realStarterFeedsInput()
{
    QFETCH(QByteArray, input);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Blanks, a semicolon and $(x) in the name would split or run if they passed through a command
    // line; quoted "$1" keeps the name whole.
    const QString out = dir.filePath(QStringLiteral("out; $(x).txt"));
    // The marker is written only after cat has finished, so its existence means out holds all the
    // input.
    const QString done = dir.filePath(QStringLiteral("done"));

    QProcessStarter starter;
    // The file names travel as arguments, not through a command line.
    starter.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("cat > \"$1\" && touch \"$2\""),
                   QStringLiteral("sh"), out, done},
                  input);

    QTRY_VERIFY(QFile::exists(done));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), input);
    // Reaped and its QProcess gone once the event loop has seen the end.
    QTRY_COMPARE(starter.running(), 0);
    // No child process may remain, not even one that has ended but not been reaped.
    QCOMPARE(childProcesses(), QList<int>());
}

void tst_NetSend::realStarterDropsMissingProgram_data()
{
    QTest::addColumn<QString>("program");

    // Three ways for start to fail before the program runs: a missing path, a name not on PATH,
    // and a file without execute permission.
    QTest::newRow("absolute path missing") << QStringLiteral("/nonexistent/parlane-no-program");
    QTest::newRow("name not on PATH") << QStringLiteral("parlane-no-such-program");
    QTest::newRow("not executable") << QStringLiteral("/etc/hostname");
}

void tst_NetSend::realStarterDropsMissingProgram()
{
    QFETCH(QString, program);

    QProcessStarter starter;
    starter.start(program, {QStringLiteral("-M"), QStringLiteral("PC")}, QByteArray("text"));
    // Each failed start must still be dropped from the running count without leaving a child.
    QTRY_COMPARE(starter.running(), 0);
    QCOMPARE(childProcesses(), QList<int>());
}

QTEST_GUILESS_MAIN(tst_NetSend)
#include "tst_netsend.moc"
