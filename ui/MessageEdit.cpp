#include "MessageEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

// Longest prefix of text that takes at most room bytes on the wire, never splitting a
// surrogate pair.
QString fittingPrefix(const QString &text, int room)
{
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate();
        const int length = pair ? 2 : 1;
        const int size = MessageEdit::wireSize(text.mid(i, length));
        if (used + size > room)
            break;
        used += size;
        i += length;
    }
    return text.left(i);
}

} // namespace

MessageEdit::MessageEdit(QWidget *parent) : QPlainTextEdit(parent) { }

int MessageEdit::wireSize(const QString &text)
{
    int size = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            size += 2;
        else if (c.unicode() < 0x80)
            size += 1;
        else if (c.unicode() < 0x800)
            size += 2;
        else if (c.isSurrogate())
            size += 2; // each half of a pair: four bytes for the pair
        else
            size += 3;
    }
    return size;
}

int MessageEdit::roomForInsert() const
{
    const QTextCursor cursor = textCursor();
    const int used = wireSize(toPlainText()) - wireSize(cursor.selection().toPlainText());
    return m_maxBytes - used;
}

bool MessageEdit::insertWithinLimit(const QString &text)
{
    const QString part = fittingPrefix(text, roomForInsert());
    if (!part.isEmpty())
        insertPlainText(part);
    return part.size() == text.size();
}

void MessageEdit::keyPressEvent(QKeyEvent *event)
{
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (lineBreak) {
        // One plain line break for Enter with any modifier: Qt would insert a Unicode line
        // separator for Shift+Enter, which is not what the message should carry.
        insertWithinLimit(QStringLiteral("\n"));
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool typesText = !text.isEmpty() && text.at(0).isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typesText && wireSize(text) > roomForInsert()) {
        event->accept(); // refused: the message would grow too long
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText())
        return;
    insertWithinLimit(source->text());
    ensureCursorVisible();
}

void MessageEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() && wireSize(commit) > roomForInsert()) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(fittingPrefix(commit, roomForInsert()), event->replacementStart(),
                            event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}
