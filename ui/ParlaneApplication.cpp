#include "ParlaneApplication.h"

#include "MessageBoxes.h"

#include <exception>

ParlaneApplication::ParlaneApplication(int &argc, char **argv) : QApplication(argc, argv) { }

bool ParlaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ReportError(QString::fromUtf8(error.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unknown error."));
    }
    // The event counts as handled: the handler that threw has done all it is going to do.
    return true;
}

void ParlaneApplication::ReportError(const QString &text)
{
    MessageBoxes::ask(QApplication::activeWindow(), QMessageBox::Critical,
                      QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}
