/*
 * Drives the main window TChat through its named child widgets and actions. It checks the start
 * state, menu keys, Net Send toggling, send keys, the edit box byte limit, the tree splitter, tree
 * building and service announcement. init builds a fresh window for every test, publishes it and a
 * settings object through the globals Chat and ChatSettings, and waits until it is active. cleanup
 * destroys both again. Message boxes are not shown to a user: answers are queued with
 * MessageBoxes::setNextAnswer, and the raised boxes are read back from MessageBoxes::shown().
 */
#include "FakeServicePublishers.h"
#include "MessageBoxes.h"
#include "MessageEdit.h"
#include "TChat.h"
#include "TChatSettings.h"
#include "platform/LocalIdentity.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class tst_TChat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void namedControls_data();
    void namedControls();
    void startState_data();
    void startState();
    void pagesAndWindow();

    void menuKeysWinOverFocusedControl_data();
    void menuKeysWinOverFocusedControl();
    void netSendStaysEqual_data();
    void netSendStaysEqual();
    void stayOnTop();
    void aboutBox();

    void sendKeys_data();
    void sendKeys();
    void sendKeyIgnoredOutsideEditBox();
    void byteLimit_data();
    void byteLimit();

    void treeSplitterDragSetsPanelOnce();
    void scanViewBuildsTree();
    void announcedWhileOpen();

private:
    QWidget *focusTarget(const QString &name) const;

    // calls() returns every start and stop made through it as a line of text, which
    // announcedWhileOpen compares.
    FakeServicePublishers m_publishers; // the window announces nothing on a real network
    // Owns the window. Chat only holds a copy of this pointer.
    std::unique_ptr<TChat> m_chat;
};

void tst_TChat::init()
{
    MessageBoxes::clearShown();
    m_chat = std::make_unique<TChat>();
    // ChatSettings is read by the send-key and byte-limit tests, and both globals are set before
    // the window is shown.
    Chat = m_chat.get();
    ChatSettings = new TChatSettings(m_chat.get());
    m_chat->show();
    m_chat->activateWindow();
    // Focus and key tests need the window active, so init fails the test if it never gets there.
    QVERIFY(QTest::qWaitForWindowActive(m_chat.get()));
}

void tst_TChat::cleanup()
{
    // The window goes first; ChatSettings is then cleared so that no later test sees a settings
    // object made for an earlier window.
    m_chat.reset();
    ChatSettings = nullptr;
    MessageBoxes::clearShown();
}

QWidget *tst_TChat::focusTarget(const QString &name) const
{
    // Searches all descendants by object name and returns null when none matches; callers check
    // the result with QVERIFY.
    return m_chat->findChild<QWidget *>(name);
}

void tst_TChat::namedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Each name must resolve to exactly one object inheriting the listed class. The rows listed as
    // QWidget only have to be some widget, and N1 and N2 only have to be actions.
    const QList<QPair<const char *, const char *>> controls = {
            {"ToolBar", "QToolBar"},
            {"ToolButton1", "QWidget"},
            {"SpeedButton1", "QToolButton"},
            {"SpeedButton4", "QToolButton"},
            {"SpeedButton3", "QToolButton"},
            {"StatusBar", "QStatusBar"},
            {"TreeView", "QTreeWidget"},
            {"SplitterTreeView", "QSplitter"},
            {"Panel", "QWidget"},
            {"PageControl", "QTabWidget"},
            {"TabSheet1", "QWidget"},
            {"TabSheet2", "QWidget"},
            {"TabSheet3", "QWidget"},
            {"Memo1", "QPlainTextEdit"},
            {"Memo2", "QPlainTextEdit"},
            {"Memo3", "QPlainTextEdit"},
            {"SplitterPanel", "QSplitter"},
            {"MemoEdit", "MessageEdit"},
            {"Menu", "QMenuBar"},
            {"File1", "QMenu"},
            {"Saveastext1", "QAction"},
            {"N2", "QAction"},
            {"Exit1", "QAction"},
            {"LAN1", "QMenu"},
            {"Refresh1", "QAction"},
            {"Sendmessage1", "QAction"},
            {"UseNetSend1", "QAction"},
            {"Options1", "QMenu"},
            {"Stayontop1", "QAction"},
            {"Playsoundonnewmessage1", "QAction"},
            {"Language1", "QMenu"},
            {"English1", "QAction"},
            {"Settings1", "QAction"},
            {"Help1", "QMenu"},
            {"About1", "QAction"},
            {"PopupMenu", "QMenu"},
            {"Openchat1", "QAction"},
            {"N1", "QAction"},
            {"CloseParlane1", "QAction"},
    };
    for (const auto &[name, className] : controls)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className);
}

void tst_TChat::namedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    // findChildren searches recursively, so a second object with the same name anywhere under the
    // window breaks the count of one.
    const QList<QObject *> found = m_chat->findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // On a mismatch, the message shows the object's real class name.
    QVERIFY2(found.first()->inherits(className.toLatin1().constData()),
             found.first()->metaObject()->className());
}

void tst_TChat::startState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    // Wraps a key combination in a QKeySequence, so it compares equal to the QVariant returned for
    // an action's shortcut property.
    const auto keys = [](const QKeyCombination &key) { return QVariant(QKeySequence(key)); };

    QTest::newRow("File menu") << "File1" << QByteArray("title") << QVariant("File");
    QTest::newRow("LAN menu") << "LAN1" << QByteArray("title") << QVariant("LAN");
    QTest::newRow("Options menu") << "Options1" << QByteArray("title") << QVariant("Options");
    QTest::newRow("Language menu") << "Language1" << QByteArray("title") << QVariant("Language");
    QTest::newRow("Help menu") << "Help1" << QByteArray("title") << QVariant("Help");
    QTest::newRow("Save caption") << "Saveastext1" << QByteArray("text")
                                  << QVariant("Save as text...");
    QTest::newRow("Save key") << "Saveastext1" << QByteArray("shortcut")
                              << keys(Qt::CTRL | Qt::Key_S);
    // Saving starts disabled, which is why Ctrl+S does nothing in menuKeysWinOverFocusedControl.
    QTest::newRow("Save disabled") << "Saveastext1" << QByteArray("enabled") << QVariant(false);
    QTest::newRow("Exit caption") << "Exit1" << QByteArray("text") << QVariant("Exit");
    QTest::newRow("Exit key") << "Exit1" << QByteArray("shortcut") << keys(Qt::CTRL | Qt::Key_X);
    QTest::newRow("Refresh caption") << "Refresh1" << QByteArray("text") << QVariant("Refresh LAN");
    QTest::newRow("Refresh key") << "Refresh1" << QByteArray("shortcut")
                                 << QVariant(QKeySequence(Qt::Key_F5));
    // The Ctrl+Enter in this caption is only text after a tab. The action itself has no shortcut,
    // and the send keys are checked in sendKeys instead.
    QTest::newRow("Send caption after creation")
            << "Sendmessage1" << QByteArray("text") << QVariant("Send message\tCtrl+Enter");
    QTest::newRow("Send has no key")
            << "Sendmessage1" << QByteArray("shortcut") << QVariant(QKeySequence());
    QTest::newRow("Net Send caption")
            << "UseNetSend1" << QByteArray("text") << QVariant("Use Net Send");
    QTest::newRow("Net Send key") << "UseNetSend1" << QByteArray("shortcut")
                                  << QVariant(QKeySequence(Qt::Key_F4));
    QTest::newRow("Net Send off") << "UseNetSend1" << QByteArray("checked") << QVariant(false);
    QTest::newRow("Net Send checkable")
            << "UseNetSend1" << QByteArray("checkable") << QVariant(true);
    QTest::newRow("on top caption")
            << "Stayontop1" << QByteArray("text") << QVariant("Stay window on top");
    QTest::newRow("on top off") << "Stayontop1" << QByteArray("checked") << QVariant(false);
    QTest::newRow("on top checkable") << "Stayontop1" << QByteArray("checkable") << QVariant(true);
    QTest::newRow("sound caption") << "Playsoundonnewmessage1" << QByteArray("text")
                                   << QVariant("Play sound on new message");
    QTest::newRow("sound on") << "Playsoundonnewmessage1" << QByteArray("checked")
                              << QVariant(true);
    QTest::newRow("English caption") << "English1" << QByteArray("text") << QVariant("English");
    QTest::newRow("English marked") << "English1" << QByteArray("checked") << QVariant(true);
    QTest::newRow("Settings caption")
            << "Settings1" << QByteArray("text") << QVariant("Settings...");
    QTest::newRow("About caption") << "About1" << QByteArray("text") << QVariant("About...");
    QTest::newRow("Open chat caption")
            << "Openchat1" << QByteArray("text") << QVariant("Open chat");
    QTest::newRow("Close caption")
            << "CloseParlane1" << QByteArray("text") << QVariant("Close Parlane");
    QTest::newRow("Refresh button hint")
            << "SpeedButton1" << QByteArray("toolTip") << QVariant("Refresh LAN (F5)");
    QTest::newRow("Refresh button disabled")
            << "SpeedButton1" << QByteArray("enabled") << QVariant(false);
    QTest::newRow("Send button hint")
            << "SpeedButton4" << QByteArray("toolTip") << QVariant("Send message (Ctrl+Enter)");
    QTest::newRow("Send button enabled")
            << "SpeedButton4" << QByteArray("enabled") << QVariant(true);
    QTest::newRow("Net Send button hint")
            << "SpeedButton3" << QByteArray("toolTip") << QVariant("Use Net Send (F4)");
    QTest::newRow("Net Send button text")
            << "SpeedButton3" << QByteArray("text") << QVariant("Net Send");
    QTest::newRow("Net Send button up")
            << "SpeedButton3" << QByteArray("checked") << QVariant(false);
    QTest::newRow("Net Send button toggles")
            << "SpeedButton3" << QByteArray("checkable") << QVariant(true);
    // Rows name Qt properties such as topLevelItemCount and plainText, so one generic lookup in
    // startState serves every widget type.
    QTest::newRow("tree empty") << "TreeView" << QByteArray("topLevelItemCount") << QVariant(0);
    QTest::newRow("edit box empty") << "MemoEdit" << QByteArray("plainText") << QVariant("");
    QTest::newRow("Incoming empty") << "Memo1" << QByteArray("plainText") << QVariant("");
    QTest::newRow("Sent items empty") << "Memo2" << QByteArray("plainText") << QVariant("");
    QTest::newRow("All empty") << "Memo3" << QByteArray("plainText") << QVariant("");
    QTest::newRow("logs read-only") << "Memo3" << QByteArray("readOnly") << QVariant(true);
}

void tst_TChat::startState()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    QObject *object = m_chat->findChild<QObject *>(name);
    QVERIFY(object);
    const QVariant actual = object->property(property.constData());
    // An invalid QVariant means the object has no such property, so the property name is reported
    // instead of an unhelpful comparison.
    QVERIFY2(actual.isValid(), property.constData());
    QCOMPARE(actual, expected);
}

void tst_TChat::pagesAndWindow()
{
    QCOMPARE(m_chat->windowTitle(), QStringLiteral("Parlane v1.1"));
    const Qt::WindowFlags flags = m_chat->windowFlags();
    // The title bar may offer closing, but neither minimising nor maximising.
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    QCOMPARE(m_chat->PageControl->count(), 3);
    QCOMPARE(m_chat->PageControl->tabText(0), QStringLiteral("Incoming"));
    QCOMPARE(m_chat->PageControl->tabText(1), QStringLiteral("Sent items"));
    QCOMPARE(m_chat->PageControl->tabText(2), QStringLiteral("All"));
    // The window opens on the third page, All, not on the first.
    QCOMPARE(m_chat->PageControl->currentWidget(), m_chat->TabSheet3);
    QCOMPARE(m_chat->PageControl->tabPosition(), QTabWidget::South);
    QCOMPARE(m_chat->Memo1->parentWidget(), m_chat->TabSheet1);
    QCOMPARE(m_chat->Memo3->parentWidget(), m_chat->TabSheet3);

    // Status bar: panel 0 as wide as the tree, panel 1 the host line.
    QCOMPARE(m_chat->panel0Width(), TChat::TreeStartWidth);
    QCOMPARE(m_chat->TreeView->width(), TChat::TreeStartWidth);
    // The host line must hold the " - " separator, as in the line set in scanViewBuildsTree.
    QVERIFY2(m_chat->panelText(1).contains(QStringLiteral(" - ")),
             qPrintable(m_chat->panelText(1)));
    QVERIFY(m_chat->English1->actionGroup() && m_chat->English1->actionGroup()->isExclusive());
    QVERIFY(m_chat->N1->isSeparator());
    QVERIFY(m_chat->N2->isSeparator());
    // The popup's default action is Open chat, and it is shown in bold.
    QVERIFY(m_chat->PopupMenu->defaultAction() == m_chat->Openchat1);
    QVERIFY(m_chat->Openchat1->font().bold());
}

void tst_TChat::menuKeysWinOverFocusedControl_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("expected"); // exit box, refresh, net send, nothing

    const QStringList controls = {"TreeView", "Memo3", "MemoEdit"};
    for (const QString &control : controls) {
        const QByteArray where = control.toLatin1();
        // Every key is tried with each of three controls focused, including the edit box and a
        // read-only log, so a control's own handling of the key cannot take priority over the
        // menu.
        QTest::newRow("Ctrl+X in " + where) << control << (Qt::CTRL | Qt::Key_X) << "exit box";
        // Ctrl+S triggers nothing because Save as text starts disabled.
        QTest::newRow("Ctrl+S in " + where) << control << (Qt::CTRL | Qt::Key_S) << "nothing";
        QTest::newRow("F5 in " + where) << control << QKeyCombination(Qt::Key_F5) << "refresh";
        QTest::newRow("F4 in " + where) << control << QKeyCombination(Qt::Key_F4) << "net send";
    }
}

void tst_TChat::menuKeysWinOverFocusedControl()
{
    QFETCH(QString, focus);
    QFETCH(QKeyCombination, key);
    QFETCH(QString, expected);

    // Selected text and a known clipboard make a cut by Ctrl+X, or any typed character, show up in
    // the checks at the end.
    const QString text = QStringLiteral("keep this text");
    m_chat->MemoEdit->setPlainText(text);
    m_chat->MemoEdit->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    QWidget *target = focusTarget(focus);
    QVERIFY(target);
    target->setFocus();
    // Focus may change only after events are processed, so the test waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QSignalSpy refreshes(m_chat->Refresh1, &QAction::triggered);
    QSignalSpy saves(m_chat->Saveastext1, &QAction::triggered);
    // Cancel answers the exit box, so the window stays open for the remaining checks.
    MessageBoxes::setNextAnswer(QMessageBox::Cancel);
    QTest::keyClick(target, key.key(), key.keyboardModifiers());

    const bool exitBox = expected == QLatin1String("exit box");
    QCOMPARE(MessageBoxes::shown().size(), exitBox ? 1 : 0);
    if (exitBox)
        QCOMPARE(MessageBoxes::shown().first().caption, QStringLiteral("Exiting Parlane..."));
    QCOMPARE(refreshes.count(), expected == QLatin1String("refresh") ? 1 : 0);
    QCOMPARE(saves.count(), 0);
    const bool netSend = expected == QLatin1String("net send");
    // F4 must switch the menu action and the toolbar button together; every other key leaves both
    // off.
    QCOMPARE(m_chat->UseNetSend1->isChecked(), netSend);
    QCOMPARE(m_chat->SpeedButton3->isChecked(), netSend);
    // Nothing was cut, typed or replaced.
    QCOMPARE(m_chat->MemoEdit->toPlainText(), text);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard before"));
}

void tst_TChat::netSendStaysEqual_data()
{
    // Each character is one step, applied in order.
    QTest::addColumn<QString>("steps"); // k = F4, c = click on the Net Send button
    QTest::addColumn<bool>("finallyOn");
    QTest::newRow("F4 once") << "k" << true;
    QTest::newRow("F4 twice") << "kk" << false;
    QTest::newRow("click once") << "c" << true;
    QTest::newRow("click, then F4") << "ck" << false;
    // F4 turns it on, the first click turns it off and the second turns it on again, so it ends
    // on.
    QTest::newRow("F4, then two clicks") << "kcc" << true;
}

void tst_TChat::netSendStaysEqual()
{
    QFETCH(QString, steps);
    QFETCH(bool, finallyOn);
    m_chat->MemoEdit->setFocus();
    for (const QChar step : steps) {
        if (step == QLatin1Char('k'))
            QTest::keyClick(m_chat->MemoEdit, Qt::Key_F4);
        else
            QTest::mouseClick(m_chat->SpeedButton3, Qt::LeftButton);
        // The action and the button must agree after every single step, not only at the end.
        QCOMPARE(m_chat->UseNetSend1->isChecked(), m_chat->SpeedButton3->isChecked());
    }
    QCOMPARE(m_chat->UseNetSend1->isChecked(), finallyOn);
}

void tst_TChat::stayOnTop()
{
    // Changing window flags in Qt hides a widget, so each toggle also checks that the window is
    // visible again.
    m_chat->Stayontop1->trigger();
    QVERIFY(m_chat->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(m_chat->isVisible());
    m_chat->Stayontop1->trigger();
    QVERIFY(!(m_chat->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(m_chat->isVisible());
}

void tst_TChat::aboutBox()
{
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    m_chat->About1->trigger();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().caption, QStringLiteral("About Parlane..."));
    QCOMPARE(MessageBoxes::shown().first().icon, QMessageBox::Information);
}

void tst_TChat::sendKeys_data()
{
    QTest::addColumn<int>("sendMethod");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("sends");

    // Method 0 sends on Enter with or without Shift, but not on Ctrl+Enter. Method 1 sends only on
    // Ctrl+Enter.
    QTest::newRow("method 0, Enter") << 0 << Qt::KeyboardModifiers() << true;
    QTest::newRow("method 0, Shift+Enter") << 0 << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("method 0, Ctrl+Enter")
            << 0 << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("method 1, Ctrl+Enter")
            << 1 << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("method 1, Enter") << 1 << Qt::KeyboardModifiers() << false;
    QTest::newRow("method 1, Shift+Enter")
            << 1 << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
}

void tst_TChat::sendKeys()
{
    QFETCH(int, sendMethod);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, sends);

    // Chosen in the dialog as a user does; it counts at the very next key.
    ChatSettings->sendMethodButtons()->button(sendMethod)->click();
    QCOMPARE(ChatSettings->SendMethod(), sendMethod);

    // Only the keys are under test here, not what the Send command then does.
    QObject::disconnect(m_chat->Sendmessage1, &QAction::triggered, m_chat.get(),
                        &TChat::UDPclientSend);
    // With the send slot disconnected, the spy still counts each trigger of the action.
    QSignalSpy sent(m_chat->Sendmessage1, &QAction::triggered);
    m_chat->MemoEdit->setFocus();
    QTest::keyClicks(m_chat->MemoEdit, QStringLiteral("ab"));
    // Both Return and keypad Enter are pressed with the same modifiers. A sending row therefore
    // counts two triggers, and a non-sending row adds two line breaks.
    QTest::keyClick(m_chat->MemoEdit, Qt::Key_Return, modifiers);
    QTest::keyClick(m_chat->MemoEdit, Qt::Key_Enter, modifiers | Qt::KeypadModifier);

    QCOMPARE(sent.count(), sends ? 2 : 0);
    // A send key reaches the edit box as nothing; any other Enter is one plain line break.
    QCOMPARE(m_chat->MemoEdit->toPlainText(),
             sends ? QStringLiteral("ab") : QStringLiteral("ab\n\n"));
}

void tst_TChat::sendKeyIgnoredOutsideEditBox()
{
    // Method 1 makes Ctrl+Return the send key. Neither it nor plain Return may send from the tree
    // or the log.
    ChatSettings->sendMethodButtons()->button(1)->click();
    QSignalSpy sent(m_chat->Sendmessage1, &QAction::triggered);
    for (QWidget *control :
         {static_cast<QWidget *>(m_chat->TreeView), static_cast<QWidget *>(m_chat->Memo3)}) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(control, Qt::Key_Return);
    }
    QCOMPARE(sent.count(), 0);
}

void tst_TChat::byteLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selected"); // characters selected at the end before the input
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("after");

    // full is exactly at MessageEdit::DefaultMaxBytes, as the final check in byteLimit requires;
    // oneShort and twoShort leave one and two bytes free.
    const QString full = QString(10240, QLatin1Char('a'));
    const QString oneShort = QString(10239, QLatin1Char('a'));
    const QString twoShort = QString(10238, QLatin1Char('a'));
    const QString eAcute = QString(QChar(0xE9)); // two bytes in UTF-8
    const QString euro = QString(QChar(0x20AC)); // three bytes
    const QString smile = QString::fromUtf8("\xF0\x9F\x99\x82"); // four bytes, a surrogate pair

    QTest::newRow("typed: last byte fits") << oneShort << 0 << false << "b" << oneShort + "b";
    QTest::newRow("typed: 10241st byte refused") << full << 0 << false << "b" << full;
    // With one byte left, é needs two bytes, so it is refused whole instead of being cut.
    QTest::newRow("typed: two-byte letter on one byte left")
            << oneShort << 0 << false << eAcute << oneShort;
    QTest::newRow("typed: two-byte letter on two bytes left")
            << twoShort << 0 << false << eAcute << twoShort + eAcute;
    // A line break counts as two bytes, so with one byte left Return adds nothing.
    QTest::newRow("typed: line break counts as CR LF") << oneShort << 0 << false << "\n"
                                                       << oneShort;
    // Ten bytes are left, so the paste keeps the first 10 of the 20 b's.
    QTest::newRow("pasted: cut to what fits")
            << QString(10230, QLatin1Char('a')) << 0 << true << QString(20, QLatin1Char('b'))
            << QString(10230, QLatin1Char('a')) + QString(10, QLatin1Char('b'));
    QTest::newRow("pasted: nothing fits") << full << 0 << true << "xyz" << full;
    // Two bytes are left: b takes one, and the euro sign needs three, so the paste stops before
    // it.
    QTest::newRow("pasted: cut before a letter that does not fit whole")
            << twoShort << 0 << true << "b" + euro << twoShort + "b";
    // Three bytes are left and each smile needs four, so neither half of a surrogate pair is
    // inserted.
    QTest::newRow("pasted: surrogate pair kept whole or not at all")
            << QString(10237, QLatin1Char('a')) << 0 << true << smile + smile
            << QString(10237, QLatin1Char('a'));
    // Five bytes are left: b, the line break and c take 1 + 2 + 1 = 4. The next line break needs
    // two with only one left, so the text ends after c.
    QTest::newRow("pasted: line breaks counted as CR LF")
            << QString(10235, QLatin1Char('a')) << 0 << true << "b\nc\nd"
            << QString(10235, QLatin1Char('a')) + "b\nc";
    // Replacing the 10 selected a's frees 10 bytes, so 10 of the 12 z's fit.
    QTest::newRow("pasted over a selection: its bytes are free")
            << full << 10 << true << QString(12, QLatin1Char('z'))
            << QString(10230, QLatin1Char('a')) + QString(10, QLatin1Char('z'));
}

void tst_TChat::byteLimit()
{
    QFETCH(QString, before);
    QFETCH(int, selected);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, after);

    ChatSettings->sendMethodButtons()->button(1)->click(); // Enter makes a line break
    MessageEdit *edit = m_chat->MemoEdit;
    edit->setFocus();
    edit->setPlainText(before);
    edit->moveCursor(QTextCursor::End);
    QTextCursor cursor = edit->textCursor();
    // Extends the selection leftward from the end by `selected` characters; with 0 nothing is
    // selected.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, selected);
    edit->setTextCursor(cursor);
    if (paste) {
        QApplication::clipboard()->setText(input);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (input == QLatin1String("\n")) {
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        // A key event with Qt::Key_unknown carrying the text delivers a multi-byte letter as a
        // single typed input.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, input, Qt::NoModifier);
    }
    // Comparing sizes first gives a short failure before the long strings themselves are compared.
    QCOMPARE(edit->toPlainText().size(), after.size());
    QCOMPARE(edit->toPlainText(), after);
    // wireSize counts bytes the way the limit does, and every row must end within the default
    // maximum.
    QVERIFY(MessageEdit::wireSize(edit->toPlainText()) <= MessageEdit::DefaultMaxBytes);
}

void tst_TChat::treeSplitterDragSetsPanelOnce()
{
    // Handle 0 of a QSplitter is never shown, so handle 1 is the grip to the right of the tree.
    QSplitterHandle *handle = m_chat->SplitterTreeView->handle(1);
    const int startWidth = m_chat->panel0Width();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The move is sent with the left button held. The tree resizes during the drag, but panel 0
    // must keep its width until release.
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(60, 0),
                     handle->mapToGlobal(grip + QPoint(60, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QCOMPARE(m_chat->TreeView->width(), startWidth + 60);
    QCOMPARE(m_chat->panel0Width(), startWidth); // not during the drag
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    // Release copies the new tree width into panel 0, once.
    QCOMPARE(m_chat->panel0Width(), startWidth + 60);

    // The tree never gets narrower than 100 pixels.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // A drag 400 pixels to the left asks for more shrinking than the minimum allows, so the tree
    // stops at 100.
    QMouseEvent far(QEvent::MouseMove, grip - QPoint(400, 0),
                    handle->mapToGlobal(grip - QPoint(400, 0)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(handle, &far);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(400, 0));
    QCOMPARE(m_chat->TreeView->width(), 100);
    QCOMPARE(m_chat->panel0Width(), 100);
}

void tst_TChat::scanViewBuildsTree()
{
    // Uses TChat through its ScanView interface in the order a scan would call it. Each
    // addComputerNode goes under the most recently added group, so EMPTY gets no children.
    ScanView *view = m_chat.get();
    view->clearTree();
    view->addGroupNode(QStringLiteral("WORKGROUP"));
    view->addComputerNode(QStringLiteral("\\\\ALPHA"));
    view->addComputerNode(QStringLiteral("\\\\BETA"));
    view->addGroupNode(QStringLiteral("EMPTY"));
    view->addGroupNode(QStringLiteral("OFFICE"));
    view->addComputerNode(QStringLiteral("\\\\GAMMA"));
    view->expandTree();
    view->setScanStatus(QStringLiteral("Total groups:3; Total comps:3"));
    view->setOwnComputerLine(QStringLiteral("WORKGROUP\\\\ALPHA - 10.0.0.1"));
    view->setRefreshEnabled(true);

    QTreeWidget *tree = m_chat->TreeView;
    QCOMPARE(tree->topLevelItemCount(), 3);
    const QStringList groups = {"WORKGROUP", "EMPTY", "OFFICE"};
    const QList<QStringList> computers = {{"\\\\ALPHA", "\\\\BETA"}, {}, {"\\\\GAMMA"}};
    for (int g = 0; g < groups.size(); ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        QCOMPARE(group->text(0), groups.at(g));
        // Group nodes use image index 0 both normally and when selected. Computer nodes use 1
        // normally and 3 when selected.
        QCOMPARE(group->data(0, TChat::ImageIndexRole).toInt(), 0);
        QCOMPARE(group->data(0, TChat::SelectedIndexRole).toInt(), 0);
        QCOMPARE(group->childCount(), computers.at(g).size());
        // Only groups that have children are required to be expanded.
        if (group->childCount() > 0)
            QVERIFY(group->isExpanded());
        for (int c = 0; c < group->childCount(); ++c) {
            QCOMPARE(group->child(c)->text(0), computers.at(g).at(c));
            QCOMPARE(group->child(c)->data(0, TChat::ImageIndexRole).toInt(), 1);
            QCOMPARE(group->child(c)->data(0, TChat::SelectedIndexRole).toInt(), 3);
        }
    }
    QCOMPARE(m_chat->panelText(0), QStringLiteral("Total groups:3; Total comps:3"));
    QCOMPARE(m_chat->panelText(1), QStringLiteral("WORKGROUP\\\\ALPHA - 10.0.0.1"));
    QVERIFY(m_chat->SpeedButton1->isEnabled());

    // clearTree removes every group, together with its computers.
    view->clearTree();
    QCOMPARE(tree->topLevelItemCount(), 0);
}

void tst_TChat::announcedWhileOpen()
{
    // Creating the window in init must already have published it; the last call names the own
    // workgroup, computer name and 8888.
    const QStringList before = m_publishers.calls();
    QVERIFY(!before.isEmpty());
    QCOMPARE(before.last(),
             QStringLiteral("start %1 %2 8888").arg(ownWorkgroup(), ownComputerName()));
    // Destroying the window must add exactly one stop after the earlier calls.
    m_chat.reset();
    QCOMPARE(m_publishers.calls(), before + QStringList {QStringLiteral("stop")});
}

QTEST_MAIN(tst_TChat)
#include "tst_tchat.moc"
