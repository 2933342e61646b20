#include <QProcess>
#include <QtTest>

// Ends a whole process in the middle of a slow LAN scan, many times over and at many moments:
// the end must never wait for the pass, hang on the hand-over between the threads, or touch
// the window after it is gone.
class tst_ScanExit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endDuringPass_data();
    void endDuringPass();
};

void tst_ScanExit::endDuringPass_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("end");

    const char *holds[][2] = {{"scan", "inside a blocking enumeration"},
                              {"step", "with a window step waiting"},
                              {"lookup", "inside a blocking name lookup"},
                              {"random", "at random moments"}};
    for (const auto &hold : holds) {
        for (const char *end : {"quit", "exit"}) {
            const QByteArray name = QByteArray(hold[1])
                    + (qstrcmp(end, "quit") == 0 ? ", event loop ends" : ", exit at once");
            QTest::newRow(name.constData())
                    << QString::fromLatin1(hold[0]) << QString::fromLatin1(end);
        }
    }
}

void tst_ScanExit::endDuringPass()
{
    QFETCH(QString, hold);
    QFETCH(QString, end);

    for (int run = 0; run < 8; ++run) {
        const QString delay = QString::number(run * 3);
        const QString seed = QString::number(run + 1);
        QProcess helper;
        helper.start(QStringLiteral(SCANEXIT_HELPER), {hold, end, delay, seed});
        QVERIFY2(helper.waitForStarted(5000), qPrintable(helper.errorString()));
        // The blocking calls take a minute: only an end that does not wait for them is in time.
        const bool ended = helper.waitForFinished(10000);
        if (!ended)
            helper.kill();
        const QByteArray errors = helper.readAllStandardError();
        const QByteArray where = QStringLiteral("run %1 (delay %2 ms): %3")
                                         .arg(run)
                                         .arg(delay, QString::fromLocal8Bit(errors))
                                         .toLocal8Bit();
        QVERIFY2(ended, where.constData());
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit, where.constData());
        QVERIFY2(helper.exitCode() == 0, where.constData());
        QVERIFY2(!errors.contains("Sanitizer"), where.constData());
    }
}

QTEST_GUILESS_MAIN(tst_ScanExit)
#include "tst_scanexit.moc"
