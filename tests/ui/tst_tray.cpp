/*
 * Drives TChat's notification-area behaviour without a real tray or a real exit. init builds a new
 * window per test and injects two hooks: one reports whether a notification area exists, read on
 * each hide, and the other counts program ends instead of quitting. Message boxes are recorded
 * through MessageBoxes, which is cleared around each test, and setNextAnswer presets the reply to
 * the next box. Icon clicks are simulated by calling WMTrayNotify directly.
 */
#include "FakeServicePublishers.h"
#include "MessageBoxes.h"
#include "TChat.h"
#include "TChatSettings.h"

#include <QAction>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

// The reaction of the main window to closing, minimizing, the notification-area icon and the
// two exit commands. Offscreen has no notification area, so the window is told there is one.
class tst_Tray : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void hideAndShow_data();
    void hideAndShow();
    void otherIconActivityIgnored();
    void withoutNotificationArea_data();
    void withoutNotificationArea();
    void exitCommands_data();
    void exitCommands();
    void exitConfirmationDefaultsToCancel();

private:
    void hideBy(const QString &how);

    // Declared before m_chat, so it is built first and destroyed after the window.
    FakeServicePublishers m_publishers; // the window announces nothing on a real network
    std::unique_ptr<TChat> m_chat;
    // Read through the lambda at each hide, so a test can change it after init.
    bool m_trayAvailable = true;
    int m_programEnds = 0;
};

void tst_Tray::init()
{
    MessageBoxes::clearShown();
    m_trayAvailable = true;
    m_programEnds = 0;
    m_chat = std::make_unique<TChat>();
    // Both lambdas capture this. They stay valid because cleanup destroys m_chat while the test
    // object still lives.
    m_chat->setTrayAvailability([this] { return m_trayAvailable; });
    m_chat->setProgramEnd([this] { ++m_programEnds; });
    m_chat->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chat.get()));
}

void tst_Tray::cleanup()
{
    m_chat.reset();
    MessageBoxes::clearShown();
}

void tst_Tray::hideBy(const QString &how)
{
    // Any value other than "close" minimizes.
    if (how == QLatin1String("close"))
        m_chat->close();
    else
        m_chat->showMinimized();
}

void tst_Tray::hideAndShow_data()
{
    QTest::addColumn<QString>("hide");
    QTest::addColumn<QString>("show");
    QTest::newRow("close, left click") << "close"
                                       << "click";
    QTest::newRow("close, Open chat") << "close"
                                      << "open";
    QTest::newRow("minimize, left click") << "minimize"
                                          << "click";
    QTest::newRow("minimize, Open chat") << "minimize"
                                         << "open";
}

void tst_Tray::hideAndShow()
{
    QFETCH(QString, hide);
    QFETCH(QString, show);
    QSystemTrayIcon *icon = m_chat->trayIcon();
    QVERIFY(!icon->isVisible());

    // Three rounds show that repeated hiding and showing keeps working and, as checked after the
    // loop, never creates a second icon.
    for (int round = 0; round < 3; ++round) {
        hideBy(hide);
        // QTRY polls until the hide has taken effect, because it may happen after an event-loop
        // pass.
        QTRY_VERIFY(!m_chat->isVisible());
        QVERIFY(icon->isVisible());
        // The window is hidden in its normal state, not minimized, so showing it again gives a
        // normal window.
        QVERIFY(!m_chat->isMinimized());

        if (show == QLatin1String("click"))
            m_chat->WMTrayNotify(QSystemTrayIcon::Trigger);
        else
            m_chat->Openchat1->trigger();
        QVERIFY(m_chat->isVisible());
        QVERIFY(!m_chat->isMinimized());
        QVERIFY(!icon->isVisible());
    }
    QCOMPARE(m_chat->findChildren<QSystemTrayIcon *>().size(), 1);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void tst_Tray::otherIconActivityIgnored()
{
    m_chat->close();
    // Each of these reasons leaves the window hidden and the icon shown.
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                        QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        m_chat->WMTrayNotify(reason);
        QVERIFY(!m_chat->isVisible());
        QVERIFY(m_chat->trayIcon()->isVisible());
    }
    // The icon's context menu is the window's PopupMenu.
    QVERIFY(m_chat->trayIcon()->contextMenu() == m_chat->PopupMenu);
}

void tst_Tray::withoutNotificationArea_data()
{
    QTest::addColumn<QString>("hide");
    QTest::newRow("close") << "close";
    QTest::newRow("minimize") << "minimize";
}

void tst_Tray::withoutNotificationArea()
{
    QFETCH(QString, hide);
    m_trayAvailable = false;
    hideBy(hide);
    // Only minimized: the window keeps its taskbar button, so the user can get it back.
    QTRY_VERIFY(m_chat->isMinimized());
    // After 50 ms the state is checked again, so a hide that comes late would still fail the test.
    QTest::qWait(50);
    QVERIFY(m_chat->isVisible());
    QVERIFY(m_chat->isMinimized());
    QVERIFY(!m_chat->trayIcon()->isVisible());
}

void tst_Tray::exitCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Close Parlane, OK") << "CloseParlane1" << QMessageBox::Ok << true;
    QTest::newRow("Close Parlane, Cancel") << "CloseParlane1" << QMessageBox::Cancel << false;
    QTest::newRow("Exit, OK") << "Exit1" << QMessageBox::Ok << true;
    QTest::newRow("Exit, Cancel") << "Exit1" << QMessageBox::Cancel << false;
    // Closing the box without a button counts like Cancel.
    QTest::newRow("Exit, box closed") << "Exit1" << QMessageBox::Close << false;
}

void tst_Tray::exitCommands()
{
    QFETCH(QString, command);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, ends);

    const bool fromTray = command == QLatin1String("CloseParlane1");
    // The window is closed first, putting it in the tray state where CloseParlane1 is offered.
    if (fromTray)
        m_chat->close();
    QAction *action = m_chat->findChild<QAction *>(command);
    QVERIFY(action);
    MessageBoxes::setNextAnswer(answer);
    action->trigger();
    // For example, Ok gives 1 end and Cancel or Close gives 0.
    QCOMPARE(m_programEnds, ends ? 1 : 0);

    QCOMPARE(MessageBoxes::shown().size(), 1);
    const MessageBoxes::Shown box = MessageBoxes::shown().first();
    QCOMPARE(box.caption, QStringLiteral("Exiting Parlane..."));
    QCOMPARE(box.text, QStringLiteral("Do you want to exit?"));
    QCOMPARE(box.icon, QMessageBox::Question);
    // Ending leaves no icon behind; otherwise everything stays as it was.
    QCOMPARE(m_chat->trayIcon()->isVisible(), fromTray && !ends);
    // The window's visibility does not change: it stays hidden on the tray path and visible for
    // Exit1, whatever the answer.
    QCOMPARE(m_chat->isVisible(), !fromTray);
}

void tst_Tray::exitConfirmationDefaultsToCancel()
{
    QString defaultText;
    // The lambda runs inside the box's modal loop. Return activates the default button, so ending
    // nothing shows the default is not the accepting one.
    QTimer::singleShot(0, this, [&defaultText] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    m_chat->Exit1->trigger();
    QCOMPARE(m_programEnds, 0);
    // The expected text comes from a new box's own Cancel button, so it matches whatever label Qt
    // gives that button.
    QCOMPARE(defaultText,
             QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::Cancel)
                     .button(QMessageBox::Cancel)
                     ->text());
    QVERIFY(m_chat->isVisible());
}

QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
