#include "InstanceMarker.h"
#include "MessageBoxes.h"
#include "ParlaneApplication.h"
#include "TChat.h"
#include "TChatSettings.h"

#include <QIcon>

#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    ParlaneApplication app(argc, argv);

    // One copy per login. The marker is held until the process ends and released by the
    // system however it ends.
    const std::unique_ptr<InstanceMarker> marker = InstanceMarker::createSystemMarker();
    switch (marker->create(InstanceMarker::nameForThisUser(QStringLiteral("MyMap")))) {
    case InstanceMarker::Result::Failed:
        MessageBoxes::ShowMessage(marker->errorText());
        return 0;
    case InstanceMarker::Result::AlreadyExists:
        // The running copy is left alone: neither told nor brought forward.
        QApplication::beep();
        return 0;
    case InstanceMarker::Result::Created:
        break;
    }

    // The application's title. Set as its name, not as a display name, which Qt would append
    // to every window's caption.
    QCoreApplication::setApplicationName(QStringLiteral("Parlane v1.1"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/parlane.svg")));

    std::unique_ptr<TChat> chat;
    try {
        chat = std::make_unique<TChat>();
        Chat = chat.get();
        ChatSettings = new TChatSettings(Chat);
    } catch (const std::exception &error) {
        MessageBoxes::ask(nullptr, QMessageBox::Critical, QStringLiteral("Application Error"),
                          QString::fromUtf8(error.what()), QMessageBox::Ok);
        return 1;
    }
    Chat->show();
    const int code = app.exec();
    ChatSettings = nullptr;
    return code;
}
