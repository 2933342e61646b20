#pragma once

#include <QApplication>

/**
 * The program's application object. It is the one place where an error that escapes an event
 * handler is reported: notify() catches it, shows its text in a message box and lets the
 * program go on, so no exception ever unwinds through Qt's event loop.
 */
class ParlaneApplication : public QApplication
{
    Q_OBJECT
public:
    ParlaneApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    /**
     * The default error report: a modal box with an error icon, the application's title as
     * caption and the error's text, owned by the active window. Main thread only.
     */
    static void ReportError(const QString &text);
};
