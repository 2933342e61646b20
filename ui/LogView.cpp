#include "LogView.h"

#include "ConversationLog.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace LogView {

QPlainTextEdit *make(QWidget *parent)
{
    auto *log = new QPlainTextEdit(parent);
    log->setReadOnly(true);
    // The logs only grow; an undo history would keep a second copy of every entry.
    log->setUndoRedoEnabled(false);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return log;
}

void append(QPlainTextEdit *log, const QString &entry)
{
    // Inserted at the end rather than by rewriting the whole text, so the cost does not grow
    // with the log's length.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(ConversationLog::forDisplay(entry));
}

void scrollToEnd(QPlainTextEdit *log)
{
    QScrollBar *bar = log->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace LogView
