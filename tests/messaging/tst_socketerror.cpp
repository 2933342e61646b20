/*
 * Checks that a SocketError, made either from an errno value or straight from a code, keeps that
 * code. Its message is "Socket Error # ", the code, CR LF, and a sentence for the code, or
 * "Unknown error." when the code has no sentence.
 */
#include "SocketError.h"

#include <QtTest>

#include <cerrno>

class tst_SocketError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
};

void tst_SocketError::text_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("what");

    QTest::newRow("unknown host") << 0 << 11001 << "Socket Error # 11001\r\nHost not found.";
    QTest::newRow("port unreachable")
            << ECONNREFUSED << 10061 << "Socket Error # 10061\r\nConnection refused.";
    QTest::newRow("port taken") << EADDRINUSE << 10048
                                << "Socket Error # 10048\r\nAddress already in use.";
    QTest::newRow("errno without a name") << 0 << 12345 << "Socket Error # 12345\r\nUnknown error.";
}

void tst_SocketError::text()
{
    QFETCH(int, err);
    QFETCH(int, code);
    QFETCH(QString, what);

    // A zero err row tests the code constructor; otherwise fromErrno must map ECONNREFUSED to
    // 10061 and EADDRINUSE to 10048.
    const SocketError e = err ? SocketError::fromErrno(err) : SocketError(code);
    QCOMPARE(e.code(), code);
    QCOMPARE(QString::fromUtf8(e.what()), what);
}

QTEST_GUILESS_MAIN(tst_SocketError)
#include "tst_socketerror.moc"
