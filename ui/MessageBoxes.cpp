/*
 * Routes every modal box through ask(), which records what was asked and, when setNextAnswer() has
 * queued answers, returns the oldest instead of showing a box. The record and the queue live in
 * function-local statics shared by every caller; clearShown() empties both.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QList>

namespace {

QList<QMessageBox::StandardButton> &nextAnswers()
{
    static QList<QMessageBox::StandardButton> answers;
    return answers;
}

QList<MessageBoxes::Shown> &shownBoxes()
{
    static QList<MessageBoxes::Shown> boxes;
    return boxes;
}

} // namespace

QMessageBox::StandardButton MessageBoxes::ask(QWidget *parent, QMessageBox::Icon icon,
                                              const QString &caption, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    // Recorded before the queue is checked, so boxes answered in advance appear in shown() too.
    shownBoxes().append(Shown {caption, text, icon});
    if (!nextAnswers().isEmpty())
        return nextAnswers().takeFirst();

    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // exec() gives the chosen button's value, cast back to StandardButton.
    return QMessageBox::StandardButton(box.exec());
}

void MessageBoxes::ShowMessage(const QString &text)
{
    // No parent: the plain box is centred on the screen, not on a window.
    ask(nullptr, QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
        QMessageBox::Ok);
}

void MessageBoxes::setNextAnswer(QMessageBox::StandardButton answer)
{
    nextAnswers().append(answer);
}

const QList<MessageBoxes::Shown> &MessageBoxes::shown()
{
    return shownBoxes();
}

void MessageBoxes::clearShown()
{
    shownBoxes().clear();
    // Unused queued answers go too, so none reaches a later box.
    nextAnswers().clear();
}
