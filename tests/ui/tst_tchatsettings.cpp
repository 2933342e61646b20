/*
 * Tests the chat settings dialog. init gives each test function, and each data row, a new dialog,
 * and cleanup destroys it, so choices made in one test never carry into the next. The tests look
 * up widgets by object name and check captions, window type and hints, the fixed size and the
 * starting values. They also check how keys act on the focused widget, that a radio choice applies
 * at once and outlasts Cancel, and that the chat window's menu action opens the dialog modally.
 */
#include "MessageBoxes.h"
#include "TChat.h"
#include "TChatSettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

class tst_TChatSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void captions_data();
    void captions();
    void window();
    void keys_data();
    void keys();
    void choicesTakeEffectAtOnceAndStay();
    void shownModallyFromMenu();

private:
    // Clicks a radio item on its circle, as a user does.
    void clickItem(const char *name)
    {
        auto *radio = m_dialog->findChild<QRadioButton *>(QLatin1String(name));
        QVERIFY(radio);
        // x = 8 lands on the indicator at the left edge, and y is the vertical middle, for example
        // (8, 10) for a 20-pixel button. A failing QVERIFY here returns only from this helper, but
        // the failure is still recorded for the test.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    }

    // Owned here and rebuilt by init, so TitleMode and SendMethod start at 0 in every test.
    std::unique_ptr<TChatSettings> m_dialog;
};

void tst_TChatSettings::init()
{
    m_dialog = std::make_unique<TChatSettings>();
}

void tst_TChatSettings::cleanup()
{
    m_dialog.reset();
}

void tst_TChatSettings::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("title group") << "RadioGroup1"
                                 << "Message title";
    QTest::newRow("title item 0") << "RadioGroup1Item0"
                                  << "Name";
    QTest::newRow("title item 1") << "RadioGroup1Item1"
                                  << "IP:Port";
    QTest::newRow("title item 2") << "RadioGroup1Item2"
                                  << "Name, IP:Port";
    QTest::newRow("send group") << "RadioGroup2"
                                << "Send message method";
    // QCOMPARE matches captions exactly, so the count of blanks is part of the expected text.
    QTest::newRow("send item 0, eight blanks") << "RadioGroup2Item0"
                                               << "Enter        (Ctrl+Enter - Next Line)";
    QTest::newRow("send item 1, one blank") << "RadioGroup2Item1"
                                            << "Ctrl+Enter (Enter - Next Line)";
    QTest::newRow("OK") << "buttonOK"
                        << "OK";
    QTest::newRow("Cancel") << "buttonCancel"
                            << "Cancel";
}

void tst_TChatSettings::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QWidget *widget = m_dialog->findChild<QWidget *>(name);
    QVERIFY(widget);
    // Group boxes carry their caption in title() and buttons in text(), so every name in
    // captions_data must be one of the two kinds.
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(box->title(), caption);
    else
        QCOMPARE(qobject_cast<QAbstractButton *>(widget)->text(), caption);
}

void tst_TChatSettings::window()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Chat settings"));
    QVERIFY(m_dialog->isModal());
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    // WindowType_Mask keeps only the window-type bits, so this checks the type alone. The hints
    // are checked one by one below.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint})
        QVERIFY(!(flags & button));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    for (QPushButton *button : {m_dialog->buttonOK, m_dialog->buttonCancel}) {
        // Neither button is default, which is why Enter on a radio item leaves the dialog open in
        // keys().
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    QCOMPARE(m_dialog->TitleMode(), 0);
    QCOMPARE(m_dialog->SendMethod(), 0);
}

void tst_TChatSettings::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result"); // -1: still open

    QTest::newRow("Enter in title group") << "RadioGroup1Item0" << int(Qt::Key_Return) << -1;
    // Qt::Key_Enter is the keypad key and Qt::Key_Return is the main one, so both paths are
    // covered.
    QTest::newRow("keypad Enter in send group") << "RadioGroup2Item1" << int(Qt::Key_Enter) << -1;
    QTest::newRow("Esc in title group") << "RadioGroup1Item2" << int(Qt::Key_Escape) << -1;
    // Escape does not reject this dialog, even with focus on a button.
    QTest::newRow("Esc on OK") << "buttonOK" << int(Qt::Key_Escape) << -1;
    QTest::newRow("Enter on OK") << "buttonOK" << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Enter on Cancel")
            << "buttonCancel" << int(Qt::Key_Return) << int(QDialog::Rejected);
    QTest::newRow("Space on Cancel")
            << "buttonCancel" << int(Qt::Key_Space) << int(QDialog::Rejected);
}

void tst_TChatSettings::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);

    // The spy exists before show(), so it sees any finish the key causes. finished carries the
    // result code as its single argument.
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->show();
    // Focus and key events need the window to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QWidget *target = m_dialog->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));

    if (result < 0) {
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(finished.count(), 0);
    } else {
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(finished.count(), 1);
        // first() is the first emission's argument list, and its first() is the result code.
        QCOMPARE(finished.first().first().toInt(), result);
    }
}

void tst_TChatSettings::choicesTakeEffectAtOnceAndStay()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    clickItem("RadioGroup1Item1");
    QCOMPARE(m_dialog->TitleMode(), 1); // while the dialog is still open
    clickItem("RadioGroup2Item1");
    QCOMPARE(m_dialog->SendMethod(), 1);
    QTest::mouseClick(m_dialog->buttonCancel, Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    // Cancel does not bring the old values back.
    QCOMPARE(m_dialog->TitleMode(), 1);
    QCOMPARE(m_dialog->SendMethod(), 1);

    m_dialog->show();
    // Reopening shows the items chosen earlier, so the dialog does not reset its buttons when it
    // is shown.
    QVERIFY(m_dialog->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item1"))->isChecked());
    QVERIFY(m_dialog->findChild<QRadioButton *>(QStringLiteral("RadioGroup2Item1"))->isChecked());
    clickItem("RadioGroup1Item2");
    QTest::mouseClick(m_dialog->buttonOK, Qt::LeftButton);
    // OK keeps the new title mode, and the send method stays at the 1 chosen before Cancel.
    QCOMPARE(m_dialog->TitleMode(), 2);
    QCOMPARE(m_dialog->SendMethod(), 1);
}

void tst_TChatSettings::shownModallyFromMenu()
{
    TChat chat;
    Chat = &chat;
    ChatSettings = m_dialog.get();
    chat.show();
    bool wasModal = false;
    // The zero-delay call runs inside the event loop of the modal dialog. Clicking Cancel there
    // ends that loop, so trigger() can return.
    QTimer::singleShot(0, this, [&] {
        wasModal = QApplication::activeModalWidget() == m_dialog.get();
        m_dialog->buttonCancel->click();
    });
    chat.Settings1->trigger();
    // The globals are cleared before any check, so a failing QVERIFY cannot leave them pointing at
    // the local chat after it is destroyed.
    ChatSettings = nullptr;
    Chat = nullptr;
    QVERIFY(wasModal);
    QVERIFY(!m_dialog->isVisible());
}

QTEST_MAIN(tst_TChatSettings)
#include "tst_tchatsettings.moc"
