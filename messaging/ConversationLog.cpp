/*
 * Formats the conversation logs and converts message text between the wire and the screen.
 * Incoming bytes are read as UTF-8, falling back to Windows-1252 byte by byte. Outgoing text gets
 * CR LF line breaks and is encoded as UTF-8. forDisplay turns line breaks into LF and makes
 * control characters visible.
 */
#include "ConversationLog.h"

#include <QStringDecoder>

namespace ConversationLog {

namespace {

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// Windows-1252 from 0x80 to 0x9F; the code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined,
// and Windows maps them to the same code points, as here.
constexpr char16_t Cp1252High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte yields exactly one character: 0x80 to 0x9F go through the table, and all others keep
// their value as a code point, so 0xE9 gives U+00E9.
QString fromCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text.append(QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b)));
    }
    return text;
}

} // namespace

QString timeStamp(const QDateTime &local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    // Only the day, month and time parts are zero-padded; the year is printed as it is.
    return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.')
            + QString::number(date.year()) + QStringLiteral("   ") + twoDigits(time.hour())
            + QLatin1Char(':') + twoDigits(time.minute()) + QLatin1Char(':')
            + twoDigits(time.second());
}

Title senderTitle(int titleMode, const QString &name, const QString &address, quint16 port)
{
    const QString ipPort = address + QLatin1Char(':') + QString::number(port);
    switch (titleMode) {
    case 1:
        return {ipPort, false};
    case 2:
        return {name + QStringLiteral(", ") + ipPort, false};
    // Mode 0 and every unknown mode fall here.
    default:
        if (!name.isEmpty())
            return {name, false};
        return {ipPort, true};
    }
}

QString entry(const QString &direction, const QString &title, const QString &stamp,
              const QString &message)
{
    // No separator goes between direction and title: the direction words end in a blank.
    return direction + title + QLatin1Char('\t') + stamp + QStringLiteral("\r\n") + message
            + QStringLiteral("\r\n\r\n");
}

QString fromWire(const QByteArray &bytes)
{
    // Stateless, so the decode judges this buffer alone; any invalid sequence sets hasError() and
    // the whole message is reread as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1252(bytes);
}

QByteArray toWire(const QString &text)
{
    QString wire;
    // Leaves room for roughly one extra CR per sixteen characters.
    wire.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            wire.append(QStringLiteral("\r\n"));
        else
            wire.append(c);
    }
    return wire.toUtf8();
}

QString forDisplay(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            // CR LF is one line break, and so is a CR alone.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            shown.append(QLatin1Char('\n'));
        } else if (c == u'\n' || c == u'\t') {
            shown.append(QChar(c));
        } else if (c < 0x20) {
            // C0 controls map to their pictures, for example 0x01 becomes U+2401.
            shown.append(QChar(char16_t(0x2400 + c)));
        } else if (c == 0x7F) {
            shown.append(QChar(char16_t(0x2421)));
        } else if (c >= 0x80 && c < 0xA0) {
            // C1 code points show as two upper-case hex digits, for example U+0085 becomes "<85>".
            shown.append(QLatin1Char('<')
                         + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'))
                         + QLatin1Char('>'));
        } else {
            shown.append(QChar(c));
        }
    }
    return shown;
}

} // namespace ConversationLog

// Date and time come from one clock reading, so they always match.
QString MakeTimeStamp()
{
    return ConversationLog::timeStamp(QDateTime::currentDateTime());
}
