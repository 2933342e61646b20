#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/**
 * The text of the conversation logs and of a message on the wire. Pure functions; any thread.
 *
 * A log entry is the direction word, the title, TAB, the time stamp, CR LF, the message with its
 * own line breaks, and CR LF CR LF.
 */
namespace ConversationLog {

inline const QString FromWord = QStringLiteral("FROM: ");
inline const QString ToWord = QStringLiteral("TO: ");

/** The answer that confirms a message, and the refusal of one from this computer. */
inline const QByteArray AnswerOK = QByteArrayLiteral("OK");
inline const QByteArray AnswerFault = QByteArrayLiteral("fault");

/** "DD.MM.YYYY   HH:MM:SS" (three blanks) for a local date and time. */
QString timeStamp(const QDateTime &local);

/** The title of a received entry and whether the LAN list should be refreshed for it. */
struct Title
{
    QString text;
    bool refresh = false;
};

/**
 * The title of a received entry under titleMode: 0 the name, or "address:port" with refresh set
 * when the name is empty; 1 "address:port"; 2 name, ", " and "address:port", also when the name
 * is empty. Any other mode titles like 0.
 */
Title senderTitle(int titleMode, const QString &name, const QString &address, quint16 port);

/** One whole entry, as listed above. */
QString entry(const QString &direction, const QString &title, const QString &stamp,
              const QString &message);

/**
 * A received message's bytes as text: UTF-8 when the bytes are valid UTF-8, otherwise each byte
 * as one Windows-1252 character (the five bytes that code page leaves undefined keep their own
 * value), so that nothing is lost. NUL bytes are kept.
 */
QString fromWire(const QByteArray &bytes);

/**
 * The edit box's text as it goes out: every line break (LF, or the editor's paragraph and line
 * separators) as CR LF, everything else as UTF-8.
 */
QByteArray toWire(const QString &text);

/**
 * A text as a log shows it: CR LF, CR and LF become line breaks (LF), TAB stays, and every other
 * control character is made visible: C0 and DEL as their Unicode control pictures (U+2400...),
 * C1 as "<XX>" in hex. Nothing is dropped or cut.
 */
QString forDisplay(const QString &text);

} // namespace ConversationLog

/** The time stamp of the local time now, read once. */
QString MakeTimeStamp();
