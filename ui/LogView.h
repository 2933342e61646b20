#pragma once

class QPlainTextEdit;
class QString;
class QWidget;

/**
 * The views that hold the conversation logs. A log only grows; entries go at its end, and one
 * append costs the same however long the log is. Main thread only.
 */
namespace LogView {

/** A read-only log view: wraps at its width, vertical scroll bar only, no undo history. */
QPlainTextEdit *make(QWidget *parent);

/** Adds an entry's text, made fit for display, at the end of log; the rest stays as it is. */
void append(QPlainTextEdit *log, const QString &entry);

/** Scrolls log so that its last line is visible; changes neither its text nor its cursor. */
void scrollToEnd(QPlainTextEdit *log);

} // namespace LogView
