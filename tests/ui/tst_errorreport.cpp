/*
 * Checks that an exception thrown from an event handler becomes a critical message box carrying
 * the exception text under the application display name, and that the program keeps working
 * afterwards. main builds a ParlaneApplication before running the tests, so its event dispatch is
 * the one under test. Each slot starts from an empty MessageBoxes::shown() list, queues an answer
 * with setNextAnswer and then counts the recorded boxes.
 */
#include "MessageBoxes.h"
#include "ParlaneApplication.h"

#include <QPushButton>
#include <QtTest>

#include <stdexcept>

// Throws from its event handler, as a faulty handler of the program would.
class ThrowingObject : public QObject
{
public:
    // Only the User event throws; every other event goes to the base handler, so the object
    // otherwise acts as a plain QObject.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Socket Error # 10065\r\nNo route to host.");
        return QObject::event(event);
    }
};

class tst_ErrorReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageBoxes::clearShown(); }
    void eventHandlerError_data();
    void eventHandlerError();
    void programGoesOnAfterReport();
};

void tst_ErrorReport::eventHandlerError_data()
{
    QTest::addColumn<bool>("posted");
    QTest::newRow("sent event") << false;
    QTest::newRow("posted event, from the event loop") << true;
}

void tst_ErrorReport::eventHandlerError()
{
    QFETCH(bool, posted);
    // The box caption is expected to equal this display name, so it is set before the error is
    // raised.
    QApplication::setApplicationDisplayName(QStringLiteral("Parlane v1.1"));
    ThrowingObject object;
    // The answer is queued before the throw because the box is raised while the event is still
    // being handled.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    // A posted event arrives later from the event loop, so the count is polled with QTRY_COMPARE.
    // A sent event is handled synchronously, so a single immediate QCOMPARE is enough.
    if (posted) {
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
        QTRY_COMPARE(MessageBoxes::shown().size(), 1);
    } else {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&object, &event);
        QCOMPARE(MessageBoxes::shown().size(), 1);
    }
    const MessageBoxes::Shown box = MessageBoxes::shown().first();
    QCOMPARE(box.text, QStringLiteral("Socket Error # 10065\r\nNo route to host."));
    QCOMPARE(box.caption, QStringLiteral("Parlane v1.1"));
    QCOMPARE(box.icon, QMessageBox::Critical);
}

void tst_ErrorReport::programGoesOnAfterReport()
{
    // A button whose handler fails reports each failure and keeps working.
    QPushButton button(QStringLiteral("Send"));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&clicks] {
        ++clicks;
        throw std::runtime_error("Package Size Too Big.");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Two clicks show that the second failure is still reported after the first.
    for (int i = 0; i < 2; ++i) {
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    QCOMPARE(clicks, 2);
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().last().text, QStringLiteral("Package Size Too Big."));
    // The button must not stay pressed even though its click handler threw.
    QVERIFY(!button.isDown());
}

int main(int argc, char *argv[])
{
    // Built before the test object so that the throwing handlers run under its event dispatch.
    ParlaneApplication app(argc, argv);
    tst_ErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorreport.moc"
