/*
 * Checks how findSoundFile searches folders for a sound, and that CanberraSoundPlayer plays sounds
 * and reports how each one went. initTestCase builds a tree of folders under a temporary root and
 * points HOME at a home whose ALSA setup discards all sound. It then copies the chime into a cwd
 * folder and makes that the current directory, and only then creates the player. Playbacks are
 * matched by id: the test counts its own requests and waits until the player's last playback
 * carries that count and both of its reports have arrived.
 */
#include "platform/CanberraSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class tst_Sound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void findSoundFile_data();
    void findSoundFile();
    void play_data();
    void play();
    void playInQuickSuccession();

private:
    // Turns a path relative to the temporary root into a full one.
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    void waitForPlayback(quint32 id);

    // Holds every fixture file and folder; all of it is deleted when the test object goes.
    QTemporaryDir m_root;
    QString m_startDir;
    // Created only after HOME and the current directory are set, and destroyed before the
    // directory is restored.
    std::unique_ptr<CanberraSoundPlayer> m_player;
    // Number of playAsync calls made so far; the player's playback ids are expected to follow it,
    // so the first request is id 1.
    quint32 m_requests = 0;
};

void tst_Sound::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Folders for the look-up: a/ and b/ both hold the file, c/ holds a folder of that name,
    // d/ a link to nothing, e/ the file without read permission, empty/ nothing.
    for (const char *dir : {"a", "b", "c/GetMsg.wav", "d", "e", "empty", "home", "cwd"})
        QVERIFY(QDir(m_root.path()).mkpath(QString::fromLatin1(dir)));
    // The files stay empty, since the look-up only needs them to exist and be readable.
    for (const char *file : {"a/GetMsg.wav", "b/GetMsg.wav", "e/GetMsg.wav"}) {
        QFile f(path(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // nowhere.wav is never created, so d/GetMsg.wav is a link to nothing.
    QVERIFY(QFile::link(path(QStringLiteral("nowhere.wav")), path(QStringLiteral("d/GetMsg.wav"))));
    // Only write permission for the owner, so a non-root process cannot open the file for reading.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("e/GetMsg.wav")), QFileDevice::WriteOwner));

    // A sound card that swallows everything: sounds really play, and report how it went, on a
    // machine without one. ALSA reads the file when the player first opens its device.
    QFile asoundrc(path(QStringLiteral("home/.asoundrc")));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.!default { type null }\n");
    asoundrc.close();
    // HOME must point at home/ before the player is made, so the .asoundrc written above is the
    // one found.
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));

    const QString chime = qEnvironmentVariable("PARLANE_SOURCE_DIR") + "/data/GetMsg.wav";
    QVERIFY2(QFile::copy(chime, path(QStringLiteral("cwd/GetMsg.wav"))), qPrintable(chime));
    m_startDir = QDir::currentPath();
    // Relative names such as "GetMsg.wav" in the play rows are found in this directory.
    QVERIFY(QDir::setCurrent(path(QStringLiteral("cwd"))));

    m_player = std::make_unique<CanberraSoundPlayer>();
}

void tst_Sound::cleanupTestCase()
{
    m_player.reset();
    // Moves back out of cwd before the temporary root, which holds it, is removed.
    QDir::setCurrent(m_startDir);
}

void tst_Sound::findSoundFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QString>("expected");

    const QString a = path(QStringLiteral("a")), b = path(QStringLiteral("b"));
    const QString c = path(QStringLiteral("c")), d = path(QStringLiteral("d"));
    const QString e = path(QStringLiteral("e")), empty = path(QStringLiteral("empty"));
    const QString name = QStringLiteral("GetMsg.wav");

    QTest::newRow("first folder wins") << name << QStringList {a, b} << a + "/GetMsg.wav";
    QTest::newRow("found in the second folder")
            << name << QStringList {empty, b} << b + "/GetMsg.wav";
    QTest::newRow("in no folder") << name << QStringList {empty, empty} << QString();
    QTest::newRow("no folders") << name << QStringList() << QString();
    QTest::newRow("folder of that name passed over")
            << name << QStringList {c, b} << b + "/GetMsg.wav";
    QTest::newRow("link to nothing passed over") << name << QStringList {d, b} << b + "/GetMsg.wav";
    QTest::newRow("unreadable file passed over") << name << QStringList {e, b} << b + "/GetMsg.wav";
    // The trailing slash must not yield a path with a double slash.
    QTest::newRow("folder with trailing slash")
            << name << QStringList {a + "/"} << a + "/GetMsg.wav";
    QTest::newRow("absolute name taken as it is")
            << b + "/GetMsg.wav" << QStringList {a} << b + "/GetMsg.wav";
    // An absolute name is checked on its own; when it is missing, the result stays empty even
    // though a/ holds a file of that name.
    QTest::newRow("absolute name missing: folders not searched")
            << empty + "/GetMsg.wav" << QStringList {a} << QString();
    QTest::newRow("empty name") << QString() << QStringList {a} << QString();
}

void tst_Sound::findSoundFile()
{
    QFETCH(QString, name);
    QFETCH(QStringList, dirs);
    QFETCH(QString, expected);

    if (QByteArray(QTest::currentDataTag()).startsWith("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file");
    // The scope operator calls the free findSoundFile, not this test slot of the same name.
    QCOMPARE(::findSoundFile(name, dirs), expected);
}

void tst_Sound::waitForPlayback(quint32 id)
{
    // A short sound may end, and report so, before its start has returned: wait for both.
    QTRY_VERIFY(m_player->lastPlayback().id == id
                && m_player->lastPlayback().started != CanberraSoundPlayer::Pending
                && m_player->lastPlayback().finished != CanberraSoundPlayer::Pending);
}

void tst_Sound::play_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("eventId");

    const QString inCwd = path(QStringLiteral("cwd/GetMsg.wav"));
    // When a file is found, no event id is used, so eventId stays empty.
    QTest::newRow("chime in the current directory") << "GetMsg.wav" << inCwd << QString();
    QTest::newRow("absolute name") << inCwd << inCwd << QString();
    // When no file is found, fileName stays empty and the player falls back to the theme's event
    // for a new instant message.
    QTest::newRow("missing file: the theme's sound")
            << "NoSuchSound.wav" << QString() << "message-new-instant";
}

void tst_Sound::play()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QFETCH(QString, eventId);

    m_player->playAsync(name);
    // This request's id is one more than the count of requests made before it.
    waitForPlayback(++m_requests);

    const CanberraSoundPlayer::Playback last = m_player->lastPlayback();
    QCOMPARE(last.fileName, fileName);
    QCOMPARE(last.eventId, eventId);
    // Both reports must be 0, the value these rows expect for a sound that started and ended as it
    // should.
    QCOMPARE(last.started, 0);
    QCOMPARE(last.finished, 0);
    QCOMPARE(m_player->failures(), 0);
}

void tst_Sound::playInQuickSuccession()
{
    // Messages that arrive together each start their own sound; none is refused as a duplicate.
    const int failuresBefore = m_player->failures();
    // Five requests with no wait between them, so they overlap.
    for (int i = 0; i < 5; ++i)
        m_player->playAsync(QStringLiteral("GetMsg.wav"));
    m_requests += 5;
    // Waiting for the fifth id covers all five, since ids follow the order of requests.
    waitForPlayback(m_requests);

    const CanberraSoundPlayer::Playback last = m_player->lastPlayback();
    QCOMPARE(last.started, 0);
    QCOMPARE(last.finished, 0);
    // Failures add up over the whole test case, so only the change during this burst is checked.
    QCOMPARE(m_player->failures(), failuresBefore);
}

QTEST_GUILESS_MAIN(tst_Sound)
#include "tst_sound.moc"
