#include "InstanceMarker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString MarkerName = InstanceMarker::nameForThisUser(QStringLiteral("MyMap"));

// Whether the process holds the program's marker: one of its descriptors is the socket that
// /proc/net/unix lists under the marker's abstract name. Looking does not take the name.
bool holdsMarker(qint64 pid)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    QStringList sockets;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields.at(7) == '@' + MarkerName.toUtf8())
            sockets.append(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields.at(6))));
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System);
    for (const QString &fd : entries) {
        if (sockets.contains(QFile::symLinkTarget(fds.filePath(fd)).section(QLatin1Char('/'), -1)))
            return true;
    }
    return false;
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void markerIsExclusive();
    void markerFailureHasSystemText();
    void secondCopyExitsAndFirstRuns();
    void newCopyStartsAfterKill();

private:
    void startFirst(QProcess &process);
};

void tst_Startup::markerIsExclusive()
{
    const QString name = QStringLiteral("ParlaneTest-%1").arg(::getpid());
    auto first = InstanceMarker::createSystemMarker();
    auto second = InstanceMarker::createSystemMarker();
    QCOMPARE(first->create(name), InstanceMarker::Result::Created);
    QCOMPARE(second->create(name), InstanceMarker::Result::AlreadyExists);
    first.reset(); // the name goes with its holder
    QCOMPARE(second->create(name), InstanceMarker::Result::Created);
    QVERIFY(MarkerName.startsWith(QStringLiteral("MyMap-")));
    QVERIFY(MarkerName.endsWith(QString::number(::getuid())));
}

void tst_Startup::markerFailureHasSystemText()
{
    auto marker = InstanceMarker::createSystemMarker();
    QCOMPARE(marker->create(QString(200, QLatin1Char('x'))), InstanceMarker::Result::Failed);
    QCOMPARE(marker->errorText(), QStringLiteral("File name too long"));
}

void tst_Startup::startFirst(QProcess &process)
{
    process.setProgram(QStringLiteral(PARLANE_EXECUTABLE));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holdsMarker(process.processId()), 30000);
}

void tst_Startup::secondCopyExitsAndFirstRuns()
{
    QProcess first;
    startFirst(first);

    QProcess second;
    second.setProgram(QStringLiteral(PARLANE_EXECUTABLE));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    second.start();
    // A copy that went on to make its window would stop at the port the first one holds, in a
    // box nobody answers here; so finishing at all means it went no further than the marker.
    QVERIFY(second.waitForFinished(30000));
    qInfo("second copy ended after %lld ms", clock.elapsed());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(holdsMarker(first.processId()));
    first.kill();
    QVERIFY(first.waitForFinished());
}

void tst_Startup::newCopyStartsAfterKill()
{
    QProcess first;
    startFirst(first);
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished());

    QProcess next;
    startFirst(next);
    QTest::qWait(300);
    QCOMPARE(next.state(), QProcess::Running);
    next.kill();
    QVERIFY(next.waitForFinished());
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
