#include "platform/SmbBrowseSource.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <memory>
#include <unistd.h>

/**
 * Without any SMB server on the network the browse must come back empty, within its time, and
 * without a word on standard output or standard error: libsmbclient likes to complain there.
 */
class tst_SmbBrowseSource : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingAnswersSaysNothing();
};

void tst_SmbBrowseSource::nothingAnswersSaysNothing()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    QVERIFY(savedOut >= 0 && savedErr >= 0);
    fflush(stdout);
    fflush(stderr);
    dup2(capture.handle(), STDOUT_FILENO);
    dup2(capture.handle(), STDERR_FILENO);

    SmbBrowseSource source;
    QList<DiscoveredComputer> result {DiscoveredComputer()};
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<QThread> worker(QThread::create([&] { result = source.discover(1500); }));
    worker->start();
    const bool finished = worker->wait(20000);
    const qint64 ms = elapsed.elapsed();

    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);

    QVERIFY(finished);
    qInfo("browse with nothing answering took %lld ms", ms);
    QVERIFY(result.isEmpty());
    capture.seek(0);
    const QByteArray said = capture.readAll();
    QVERIFY2(said.isEmpty(), said.constData());
}

QTEST_GUILESS_MAIN(tst_SmbBrowseSource)
#include "tst_smbbrowsesource.moc"
