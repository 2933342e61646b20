/*
 * Tests the free functions of ConversationLog, each through data rows. One group checks the
 * timestamp and the window title chosen by title mode. Another checks the layout of a log entry.
 * The rest check the wire codecs: incoming bytes are read as UTF-8 and fall back to 8-bit text,
 * while outgoing text is turned into UTF-8 with CRLF line breaks. The last group checks the
 * display form, which makes control characters visible.
 */
#include "ConversationLog.h"

#include <QtTest>

using namespace ConversationLog;

class tst_ConversationLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stamp_data();
    void stamp();
    void title_data();
    void title();
    void entryText_data();
    void entryText();
    void wireIn_data();
    void wireIn();
    void wireOut_data();
    void wireOut();
    void display_data();
    void display();
};

void tst_ConversationLog::stamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("stamp");
    // The format is day.month.year, three spaces, then hours:minutes:seconds, with day, month and
    // time padded to two digits.
    QTest::newRow("every field below 10")
            << QDateTime(QDate(2005, 1, 1), QTime(0, 0, 5)) << "01.01.2005   00:00:05";
    QTest::newRow("morning") << QDateTime(QDate(2004, 3, 5), QTime(9, 7, 2))
                             << "05.03.2004   09:07:02";
    QTest::newRow("two digits everywhere")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "31.12.2026   23:59:59";
    QTest::newRow("milliseconds left out")
            << QDateTime(QDate(2026, 10, 10), QTime(10, 10, 10, 999)) << "10.10.2026   10:10:10";
    // The year is not padded, so year 999 prints as three digits.
    QTest::newRow("year below 1000, no leading zeros")
            << QDateTime(QDate(999, 11, 12), QTime(13, 14, 15)) << "12.11.999   13:14:15";
}

void tst_ConversationLog::stamp()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, stamp);
    QCOMPARE(timeStamp(when), stamp);
}

void tst_ConversationLog::title_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("refresh");
    // The sender is 192.168.0.7, source port 40123 (not the listening port).
    QTest::newRow("0, name known") << 0 << "\\\\BOB"
                                   << "\\\\BOB" << false;
    QTest::newRow("0, name unknown") << 0 << ""
                                     << "192.168.0.7:40123" << true;
    QTest::newRow("1, name known") << 1 << "\\\\BOB"
                                   << "192.168.0.7:40123" << false;
    QTest::newRow("1, name unknown") << 1 << ""
                                     << "192.168.0.7:40123" << false;
    QTest::newRow("2, name known") << 2 << "\\\\BOB"
                                   << "\\\\BOB, 192.168.0.7:40123" << false;
    QTest::newRow("2, name unknown") << 2 << ""
                                     << ", 192.168.0.7:40123" << false;
}

void tst_ConversationLog::title()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, refresh);
    const Title made = senderTitle(mode, name, QStringLiteral("192.168.0.7"), 40123);
    QCOMPARE(made.text, title);
    QCOMPARE(made.refresh, refresh);
}

void tst_ConversationLog::entryText_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("\\\\BOB\t01.02.2026   03:04:05\r\n");
    // An entry is the direction word, the name, a tab, the stamp and CRLF, then the message and
    // two more CRLFs.
    QTest::newRow("received") << FromWord << "hi"
                              << "FROM: " + head + "hi\r\n\r\n";
    QTest::newRow("sent") << ToWord << "hi"
                          << "TO: " + head + "hi\r\n\r\n";
    QTest::newRow("empty message: header and two empty lines") << FromWord << ""
                                                               << "FROM: " + head + "\r\n\r\n";
    // A message's own trailing CRLF is not merged away, so this entry ends with three CRLFs in a
    // row after "b".
    QTest::newRow("own trailing line break kept") << ToWord << "a\r\nb\r\n"
                                                  << "TO: " + head + "a\r\nb\r\n\r\n\r\n";
}

void tst_ConversationLog::entryText()
{
    QFETCH(QString, direction);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(entry(direction, QStringLiteral("\\\\BOB"), QStringLiteral("01.02.2026   03:04:05"),
                   message),
             expected);
}

void tst_ConversationLog::wireIn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("hello") << "hello";
    QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac") << u"grüß €"_qs;
    // NUL bytes do not end the text; all four bytes come back as four characters.
    QTest::newRow("NUL bytes kept, nothing cut")
            << QByteArray("a\0b\0", 4) << QString::fromUtf16(u"a\0b\0", 4);
    // Bytes that are not valid UTF-8 make the whole text decode as 8-bit, one character per byte.
    QTest::newRow("8-bit text from an older peer")
            << QByteArray("gr\xfc\xdf \x80 \x93quoted\x94") << u"grüß € “quoted”"_qs;
    QTest::newRow("undefined code page bytes keep their value")
            << QByteArray("\x81\x8d\x8f\x90\x9d") << u"\u0081\u008d\u008f\u0090\u009d"_qs;
    // A single incomplete sequence at the end is enough to decode the whole buffer as 8-bit,
    // including its valid first character.
    QTest::newRow("truncated UTF-8 sequence: the whole text as 8-bit")
            << QByteArray("\xc3\xbc\xe2\x82") << u"Ã¼â‚"_qs;
    QTest::newRow("overlong encoding is not UTF-8") << QByteArray("\xc0\xaf") << u"À¯"_qs;
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_ConversationLog::wireIn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(fromWire(bytes), text);
}

void tst_ConversationLog::wireOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A lone LF, and the Unicode paragraph and line separators, all go out as CRLF.
    QTest::newRow("line feed") << "a\nb" << QByteArray("a\r\nb");
    QTest::newRow("paragraph and line separators")
            << u"a\u2029b\u2028c"_qs << QByteArray("a\r\nb\r\nc");
    QTest::newRow("non-ASCII as UTF-8") << u"ü€"_qs << QByteArray("\xc3\xbc\xe2\x82\xac");
    QTest::newRow("no-break space kept") << u"a\u00a0b"_qs
                                         << QByteArray("a\xc2\xa0"
                                                       "b");
    QTest::newRow("blanks only are sent as they are") << "  \n " << QByteArray("  \r\n ");
}

void tst_ConversationLog::wireOut()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toWire(text), bytes);
    // Round trip: reading back what was sent gives the text with every line break turned into
    // CRLF.
    QCOMPARE(fromWire(toWire(text)),
             QString(text)
                     .replace(QChar::ParagraphSeparator, u'\n')
                     .replace(QChar::LineSeparator, u'\n')
                     .replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

void tst_ConversationLog::display_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "hello"
                           << "hello";
    // CRLF, a lone CR and a lone LF each become exactly one LF.
    QTest::newRow("CR LF, lone CR and LF are line breaks") << "a\r\nb\rc\nd"
                                                           << "a\nb\nc\nd";
    QTest::newRow("TAB stays") << "a\tb"
                               << "a\tb";
    // Control characters are shown as visible symbols instead of being dropped, so nothing after a
    // NUL is lost.
    QTest::newRow("NUL shown, text after it kept")
            << QString::fromUtf16(u"a\0b", 3) << u"a\u2400b"_qs;
    QTest::newRow("other C0 controls and DEL")
            << QString::fromUtf16(u"\x01\x07\x1b\x7f", 4) << u"\u2401\u2407\u241b\u2421"_qs;
    // C1 controls have no such symbol and are shown as their code in angle brackets, in upper-case
    // hex.
    QTest::newRow("C1 controls in hex") << u"\u0081x\u009d"_qs << "<81>x<9D>";
    QTest::newRow("printable non-ASCII untouched") << u"grüß €"_qs << u"grüß €"_qs;
}

void tst_ConversationLog::display()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(forDisplay(text), shown);
}

QTEST_APPLESS_MAIN(tst_ConversationLog)
#include "tst_conversationlog.moc"
