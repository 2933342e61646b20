#pragma once

#include <QMessageBox>
#include <QString>

/**
 * Every modal box of the program goes through here, so that tests can answer a box in advance
 * instead of hanging in exec(). Main thread only.
 */
class MessageBoxes
{
public:
    /** What a box asked, as the user saw it. */
    struct Shown
    {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    /**
     * Shows a modal box and returns the button the user chose. With an answer queued by
     * setNextAnswer(), shows nothing and returns that answer at once.
     */
    static QMessageBox::StandardButton
    ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    /**
     * The plain message box: the application's title as caption, the text, one OK button and
     * no icon, centred on the screen.
     */
    static void ShowMessage(const QString &text);

    /** Test seam: the next box is answered with this button without being shown. */
    static void setNextAnswer(QMessageBox::StandardButton answer);
    /** Test seam: the boxes asked since the last clearShown(), oldest first. */
    static const QList<Shown> &shown();
    static void clearShown();
};
