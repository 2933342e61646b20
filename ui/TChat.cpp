#include "TChat.h"

#include "ConversationLog.h"
#include "LocalHost.h"
#include "LogView.h"
#include "MessageBoxes.h"
#include "MessageEdit.h"
#include "NetSend.h"
#include "SocketError.h"
#include "TChatSettings.h"
#include "TLanThread.h"
#include "UDPClient.h"
#include "UDPServer.h"
#include "platform/ProgramStarter.h"
#include "platform/ServicePublisher.h"
#include "platform/SoundPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

TChat *Chat = nullptr;

namespace {

constexpr int ToolBarHeight = 41;
constexpr int ButtonHeight = 35;
constexpr int PageControlStartHeight = 241;
constexpr int PageControlMinHeight = 77;
constexpr int MemoEditMinHeight = 65;
constexpr int SplitterSideMin = 100;
constexpr int SplitterWidth = 5;
constexpr int Panel0StartWidth = 169;

constexpr int AnswerTimeout = 5000;
const QString SoundFile = QStringLiteral("GetMsg.wav");

const char TrayBanner[] = "Parlane - messages on your local network";

QIcon appIcon()
{
    return QIcon(QStringLiteral(":/icons/parlane.svg"));
}

QAction *makeAction(QMenu *menu, const char *name, const QString &caption,
                    const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    return action;
}

QAction *makeSeparator(QMenu *menu, const char *name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

QToolButton *makeSpeedButton(QWidget *parent, const char *name, const QString &hint, int width)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    // A screen reader names the picture buttons by what they do, without the key in brackets.
    button->setAccessibleName(hint.section(QStringLiteral(" ("), 0, 0));
    button->setAutoRaise(true);
    button->setFixedSize(width, ButtonHeight);
    button->setIconSize(QSize(32, 32));
    // Tool bar buttons never take the keyboard focus from the tree or the edit box.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPlainTextEdit *makeLog(QTabWidget *pages, QWidget *&sheet, const char *sheetName,
                        const char *logName, const QString &caption)
{
    sheet = new QWidget(pages);
    sheet->setObjectName(QLatin1String(sheetName));
    QPlainTextEdit *log = LogView::make(sheet);
    log->setObjectName(QLatin1String(logName));
    log->setAccessibleName(caption);
    // The page's own frame surrounds the log.
    log->setFrameStyle(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(log);
    pages->addTab(sheet, caption);
    return log;
}

} // namespace

TChat::TChat(QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable)
    , m_programEnd([] { QCoreApplication::exit(0); })
    , m_sound(SoundPlayer::createSystem())
    , m_programStarter(ProgramStarter::createSystem())
{
    setObjectName(QStringLiteral("Chat"));
    setWindowTitle(QStringLiteral("Parlane v1.1"));
    setWindowIcon(appIcon());
    // The window hides instead of closing, and message boxes may close while it is hidden:
    // neither must end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    ImageList = {QIcon(QStringLiteral(":/icons/workgroup.svg")),
                 QIcon(QStringLiteral(":/icons/computer.svg")),
                 QIcon(QStringLiteral(":/icons/workgroup-open.svg")),
                 QIcon(QStringLiteral(":/icons/computer-selected.svg"))};

    buildMenus();
    buildToolBar();
    buildClientArea();
    buildStatusBar();

    // Menu keys act wherever the focus is, ahead of the focused control's own use of them.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);

    const QSize startSize(569, 458);
    resize(startSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, startSize,
                                        screen->availableGeometry()));

    UDPServer = new ::UDPServer(this);
    UDPServer->OnUDPRead = [this](::UDPServer *sender, const QByteArray &data,
                                  UDPBinding &binding) { UDPserverRead(sender, data, binding); };
    UDPServer->setActive(true);
    UDPClient = new ::UDPClient(this);

    ChatCreate();
}

TChat::~TChat()
{
    ChatDestroy();
    if (Chat == this)
        Chat = nullptr;
}

void TChat::buildMenus()
{
    Menu = menuBar();
    Menu->setObjectName(QStringLiteral("Menu"));

    File1 = Menu->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    Saveastext1 = makeAction(File1, "Saveastext1", QStringLiteral("Save as text..."),
                             QKeySequence(Qt::CTRL | Qt::Key_S));
    Saveastext1->setEnabled(false);
    N2 = makeSeparator(File1, "N2");
    Exit1 = makeAction(File1, "Exit1", QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_X));

    LAN1 = Menu->addMenu(QStringLiteral("LAN"));
    LAN1->setObjectName(QStringLiteral("LAN1"));
    Refresh1 = makeAction(LAN1, "Refresh1", QStringLiteral("Refresh LAN"), Qt::Key_F5);
    Sendmessage1 = makeAction(LAN1, "Sendmessage1", QStringLiteral("Send message"));
    UseNetSend1 = makeAction(LAN1, "UseNetSend1", QStringLiteral("Use Net Send"), Qt::Key_F4);
    UseNetSend1->setCheckable(true);

    Options1 = Menu->addMenu(QStringLiteral("Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    Stayontop1 = makeAction(Options1, "Stayontop1", QStringLiteral("Stay window on top"));
    Stayontop1->setCheckable(true);
    Playsoundonnewmessage1 = makeAction(Options1, "Playsoundonnewmessage1",
                                        QStringLiteral("Play sound on new message"));
    Playsoundonnewmessage1->setCheckable(true);
    Playsoundonnewmessage1->setChecked(true);
    Language1 = Options1->addMenu(QStringLiteral("Language"));
    Language1->setObjectName(QStringLiteral("Language1"));
    English1 = makeAction(Language1, "English1", QStringLiteral("English"));
    English1->setCheckable(true);
    English1->setChecked(true);
    // An exclusive group draws the check as a radio dot.
    auto *languages = new QActionGroup(this);
    languages->addAction(English1);
    Settings1 = makeAction(Options1, "Settings1", QStringLiteral("Settings..."));

    Help1 = Menu->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = makeAction(Help1, "About1", QStringLiteral("About..."));

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Openchat1 = makeAction(PopupMenu, "Openchat1", QStringLiteral("Open chat"));
    QFont bold = Openchat1->font();
    bold.setBold(true);
    Openchat1->setFont(bold);
    PopupMenu->setDefaultAction(Openchat1);
    N1 = makeSeparator(PopupMenu, "N1");
    CloseParlane1 = makeAction(PopupMenu, "CloseParlane1", QStringLiteral("Close Parlane"));

    for (QAction *action : {Saveastext1, Exit1, Refresh1, UseNetSend1})
        m_menuKeys.append(action->shortcut());

    connect(Saveastext1, &QAction::triggered, this, &TChat::Saveastext1Click);
    connect(Exit1, &QAction::triggered, this, &TChat::Exit1Click);
    connect(Refresh1, &QAction::triggered, this, &TChat::Refresh1Click);
    connect(Sendmessage1, &QAction::triggered, this, &TChat::UDPclientSend);
    connect(UseNetSend1, &QAction::triggered, this, &TChat::UseNetSend1Click);
    connect(Stayontop1, &QAction::triggered, this, &TChat::Stayontop1Click);
    connect(Settings1, &QAction::triggered, this, &TChat::Settings1Click);
    connect(About1, &QAction::triggered, this, &TChat::About1Click);
    connect(Openchat1, &QAction::triggered, this, &TChat::Openchat1Click);
    connect(CloseParlane1, &QAction::triggered, this, &TChat::CloseParlane1Click);
}

void TChat::buildToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setFixedHeight(ToolBarHeight);
    ToolBar->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, ToolBar);

    ToolButton1 = new QWidget(ToolBar);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setFixedWidth(3);
    ToolBar->addWidget(ToolButton1);

    SpeedButton1 = makeSpeedButton(ToolBar, "SpeedButton1", QStringLiteral("Refresh LAN (F5)"), 45);
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/icons/refresh.svg")));
    SpeedButton1->setEnabled(false);
    SpeedButton4 = makeSpeedButton(ToolBar, "SpeedButton4",
                                   QStringLiteral("Send message (Ctrl+Enter)"), 45);
    SpeedButton4->setIcon(QIcon(QStringLiteral(":/icons/send.svg")));
    SpeedButton3
            = makeSpeedButton(ToolBar, "SpeedButton3", QStringLiteral("Use Net Send (F4)"), 55);
    SpeedButton3->setText(QStringLiteral("Net Send"));
    SpeedButton3->setCheckable(true);
    for (QToolButton *button : {SpeedButton1, SpeedButton4, SpeedButton3})
        ToolBar->addWidget(button);

    connect(SpeedButton1, &QToolButton::clicked, this, &TChat::Refresh1Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TChat::UDPclientSend);
    connect(SpeedButton3, &QToolButton::clicked, this, &TChat::SpeedButton3Click);
}

void TChat::buildClientArea()
{
    SplitterTreeView = new QSplitter(Qt::Horizontal, this);
    SplitterTreeView->setObjectName(QStringLiteral("SplitterTreeView"));
    SplitterTreeView->setHandleWidth(SplitterWidth);
    SplitterTreeView->setChildrenCollapsible(false);
    SplitterTreeView->setOpaqueResize(true);

    TreeView = new QTreeWidget(SplitterTreeView);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setAccessibleName(QStringLiteral("Computers"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setIconSize(QSize(16, 16));
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setSortingEnabled(false);
    TreeView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    TreeView->setMinimumWidth(SplitterSideMin);
    // The selection stays as visible as when the tree has the focus.
    QPalette palette = TreeView->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    TreeView->setPalette(palette);

    Panel = new QWidget(SplitterTreeView);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setMinimumWidth(SplitterSideMin);
    SplitterTreeView->setStretchFactor(0, 0);
    SplitterTreeView->setStretchFactor(1, 1);
    SplitterTreeView->setSizes({TreeStartWidth, 569 - TreeStartWidth - SplitterWidth});

    SplitterPanel = new QSplitter(Qt::Vertical, Panel);
    SplitterPanel->setObjectName(QStringLiteral("SplitterPanel"));
    SplitterPanel->setHandleWidth(SplitterWidth);
    SplitterPanel->setChildrenCollapsible(false);
    SplitterPanel->setOpaqueResize(true);
    auto *panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(SplitterPanel);

    PageControl = new QTabWidget(SplitterPanel);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::South);
    PageControl->setMinimumHeight(PageControlMinHeight);
    Memo1 = makeLog(PageControl, TabSheet1, "TabSheet1", "Memo1", QStringLiteral("Incoming"));
    Memo2 = makeLog(PageControl, TabSheet2, "TabSheet2", "Memo2", QStringLiteral("Sent items"));
    Memo3 = makeLog(PageControl, TabSheet3, "TabSheet3", "Memo3", QStringLiteral("All"));
    PageControl->setCurrentWidget(TabSheet3);
    // Connected after the start page is set: only later changes of page count.
    connect(PageControl, &QTabWidget::currentChanged, this, &TChat::PageControlChange);

    MemoEdit = new MessageEdit(SplitterPanel);
    MemoEdit->setObjectName(QStringLiteral("MemoEdit"));
    MemoEdit->setAccessibleName(QStringLiteral("Message"));
    MemoEdit->setMinimumHeight(MemoEditMinHeight);
    MemoEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoEdit->setTabChangesFocus(true);
    SplitterPanel->setStretchFactor(0, 0);
    SplitterPanel->setStretchFactor(1, 1);
    SplitterPanel->setSizes({PageControlStartHeight, 100});

    setCentralWidget(SplitterTreeView);

    connect(SplitterTreeView, &QSplitter::splitterMoved, this,
            [this] { m_treeSplitterDragged = true; });
    SplitterTreeView->handle(1)->installEventFilter(this);
}

void TChat::buildStatusBar()
{
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    m_panel0 = new QLabel(StatusBar);
    m_panel0->setObjectName(QStringLiteral("StatusBarPanel0"));
    m_panel1 = new QLabel(StatusBar);
    m_panel1->setObjectName(QStringLiteral("StatusBarPanel1"));
    for (QLabel *panel : {m_panel0, m_panel1}) {
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
    }
    m_panel0->setFixedWidth(Panel0StartWidth);
    m_panel1->setMinimumWidth(1);
    StatusBar->addWidget(m_panel0);
    StatusBar->addWidget(m_panel1, 1);
}

QSystemTrayIcon *TChat::trayIcon()
{
    return ensureTray();
}

QSystemTrayIcon *TChat::ensureTray()
{
    // Made at the first hiding, not at start: asking the desktop about its notification area
    // would only delay the window.
    if (!m_tray)
        buildTray();
    return m_tray;
}

void TChat::buildTray()
{
    m_tray = new QSystemTrayIcon(appIcon(), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    m_tray->setToolTip(QString::fromLatin1(TrayBanner));
    // The icon's own menu handling opens PopupMenu at the pointer on a right click.
    m_tray->setContextMenu(PopupMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &TChat::WMTrayNotify);
}

QMenu *TChat::createPopupMenu()
{
    // No menu for hiding the tool bar.
    return nullptr;
}

QString TChat::panelText(int panel) const
{
    return (panel == 0 ? m_panel0 : m_panel1)->text();
}

int TChat::panel0Width() const
{
    return m_panel0->width();
}

void TChat::ChatCreate()
{
    // The window's own minimize arrives as a state change (changeEvent), which runs
    // AppMinimize.
    const QString host = HostName();
    m_panel1->setText(host + QStringLiteral(" - ") + LocalAddress());
    // The tree is not laid out before the window is first shown; it starts at its start width.
    m_panel0->setFixedWidth(TreeView->isVisible() ? TreeView->width() : TreeStartWidth);
    Sendmessage1->setText(QStringLiteral("Send message\tCtrl+Enter"));
    // From now until the window ends, the other copies on the LAN find this one.
    m_publisher = publishThisCopy();

    // Only tests make a second window; the thread an earlier one left behind goes first.
    delete LanThread;
    LanThread = new TLanThread(this, TLanThread::systemNetwork());
    LanThread->start(QThread::IdlePriority);
    Refresh1->trigger();
}

void TChat::SplitterTreeViewMoved()
{
    m_panel0->setFixedWidth(TreeView->width());
}

void TChat::Stayontop1Click()
{
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, Stayontop1->isChecked());
    // Changing the flags hides the window.
    if (visible)
        show();
}

void TChat::UseNetSend1Click()
{
    SpeedButton3->setChecked(UseNetSend1->isChecked());
}

void TChat::SpeedButton3Click()
{
    UseNetSend1->setChecked(SpeedButton3->isChecked());
}

void TChat::About1Click()
{
    MessageBoxes::ask(this, QMessageBox::Information, QStringLiteral("About Parlane..."),
                      QStringLiteral("Parlane v1.1\n\n"
                                     "Chat with the computers of your local network.\n"
                                     "Messages travel as UDP datagrams to port 8888."),
                      QMessageBox::Ok);
}

void TChat::Saveastext1Click()
{
    // Saving the logs is not offered: the item stays disabled.
}

void TChat::Settings1Click()
{
    if (ChatSettings)
        ChatSettings->exec();
}

void TChat::Refresh1Click()
{
    if (LanThread)
        LanThread->refreshIfIdle();
}

void TChat::UDPclientSend()
{
    const QList<QTreeWidgetItem *> selected = TreeView->selectedItems();
    if (selected.size() != 1 || !selected.first()->parent()) {
        MessageBoxes::ShowMessage(QStringLiteral("Select the computer-addressee."));
        return;
    }
    const QString nodeText = selected.first()->text(0);
    const auto nameToIP = [](const QString &name) { return TLAN().NameToIP(name); };

    if (SpeedButton3->isChecked()) {
        NetSend(*m_programStarter, nodeText, nameToIP(nodeText),
                ConversationLog::toWire(MemoEdit->document()->toRawText()));
        MemoEdit->clear();
        MessageBoxes::ShowMessage(netSendSentence(nodeText));
        return;
    }

    if (nameToIP(nodeText) == LocalAddress()) {
        MessageBoxes::ShowMessage(
                QStringLiteral("It is impossible to send the message to the itself."));
        return;
    }
    const QString text = MemoEdit->document()->toRawText();
    if (text.isEmpty()) {
        MessageBoxes::ShowMessage(QStringLiteral("There is nothing to send."));
        return;
    }
    UDPClient->Host = nameToIP(nodeText);
    // Answers that are already waiting came while no send was waiting: they belong to earlier
    // messages that timed out, and must not confirm this one. A send started during another's
    // wait leaves them to that wait.
    if (m_answerWaits == 0)
        UDPClient->DiscardPending();
    const QByteArray wire = ConversationLog::toWire(text);
    UDPClient->SendText(wire);
    UDPClient->ReceiveTimeout = AnswerTimeout;

    QByteArray answer;
    {
        struct Waiting
        {
            int &count;
            explicit Waiting(int &c) : count(c) { ++count; }
            ~Waiting() { --count; }
        } waiting(m_answerWaits);
        try {
            answer = UDPClient->ReceiveText();
        } catch (const SocketError &) {
            answer = QByteArrayLiteral("Socket Error");
        }
    }
    if (answer != ConversationLog::AnswerOK) {
        MessageBoxes::ShowMessage(QStringLiteral("The computer-addressee does not answer."));
        return;
    }

    // The addressee has the message: it is recorded even when a scan emptied the tree during
    // the wait, under the node's text as it stood when the message went out, and as it was
    // sent, whatever the edit box holds now.
    const QList<QTreeWidgetItem *> nowSelected = TreeView->selectedItems();
    const QString title = nowSelected.size() == 1 ? nowSelected.first()->text(0) : nodeText;
    RecordSent(title, MakeTimeStamp(), QString::fromUtf8(wire));
    MemoEdit->clear();
}

void TChat::PageControlChange()
{
    for (QPlainTextEdit *log : {Memo1, Memo2, Memo3})
        ScrollToEnd(log);
}

void TChat::UDPserverRead(::UDPServer *Sender, const QByteArray &AData, UDPBinding &ABinding)
{
    Q_UNUSED(Sender);
    const QString message = ConversationLog::fromWire(AData);
    const bool fromThisComputer = ABinding.SenderAddress == LocalAddress();
    if (!fromThisComputer && Playsoundonnewmessage1->isChecked())
        m_sound->playAsync(SoundFile);

    // The answer goes out before anything else is done; if it fails, the message is recorded
    // all the same and the failure reported only afterwards.
    std::exception_ptr answerFailure;
    try {
        ABinding.SendDatagram(ABinding.SenderAddress, ABinding.SenderPort,
                              fromThisComputer ? ConversationLog::AnswerFault
                                               : ConversationLog::AnswerOK);
    } catch (...) {
        answerFailure = std::current_exception();
    }

    if (!fromThisComputer) {
        const QString stamp = MakeTimeStamp();
        const QString name = senderName(ABinding.SenderAddress);
        const ConversationLog::Title title
                = ConversationLog::senderTitle(ChatSettings ? ChatSettings->TitleMode() : 0, name,
                                               ABinding.SenderAddress, ABinding.SenderPort);
        if (title.refresh)
            Refresh1->trigger();
        RecordReceived(title.text, stamp, message);
        NotifyMessageWhileHidden(title.text, message);
    }

    if (answerFailure)
        std::rethrow_exception(answerFailure);
}

QString TChat::senderName(const QString &address) const
{
    QString name;
    if (!LanThread)
        return name;
    const TLAN &lan = LanThread->LAN;
    // Every match is taken: when several computers have the address, the last one names it.
    for (int g = 1; g <= lan.GroupCount(); ++g) {
        const QString group = lan.GroupName(g);
        const int count = lan.CompCount(group);
        for (int k = 1; k <= count; ++k) {
            if (lan.CompIP(group, k) == address)
                name = lan.CompName(group, k);
        }
    }
    return name;
}

void TChat::AppendEntry(QPlainTextEdit *log, const QString &direction, const QString &title,
                        const QString &stamp, const QString &message)
{
    // Added at the end, so the cost does not grow with the log's length.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(
            ConversationLog::forDisplay(ConversationLog::entry(direction, title, stamp, message)));
}

void TChat::ScrollToEnd(QPlainTextEdit *log)
{
    LogView::scrollToEnd(log);
}

void TChat::RecordReceived(const QString &title, const QString &stamp, const QString &text)
{
    AppendEntry(Memo1, ConversationLog::FromWord, title, stamp, text);
    AppendEntry(Memo3, ConversationLog::FromWord, title, stamp, text);
    ScrollToEnd(Memo1);
    ScrollToEnd(Memo3);
}

void TChat::RecordSent(const QString &title, const QString &stamp, const QString &text)
{
    AppendEntry(Memo2, ConversationLog::ToWord, title, stamp, text);
    AppendEntry(Memo3, ConversationLog::ToWord, title, stamp, text);
    ScrollToEnd(Memo2);
    ScrollToEnd(Memo3);
}

void TChat::setSoundPlayer(std::unique_ptr<SoundPlayer> player)
{
    m_sound = std::move(player);
}

void TChat::setProgramStarter(std::unique_ptr<ProgramStarter> starter)
{
    m_programStarter = std::move(starter);
}

void TChat::MemoEditKeyPress(QObject *Sender, char &Key)
{
    Q_UNUSED(Sender);
    // The setting is read anew at every key, so a change in the dialog counts at once.
    const int sendMethod = ChatSettings ? ChatSettings->SendMethod() : 0;
    if (sendMethod == 0 && Key == 13) {
        Key = 0;
        Sendmessage1->trigger();
    }
    if (sendMethod == 1 && Key == 10) {
        Key = 0;
        Sendmessage1->trigger();
    }
}

bool TChat::isMenuKey(const QKeyEvent *event) const
{
    const QKeySequence pressed(event->keyCombination());
    return m_menuKeys.contains(pressed);
}

bool TChat::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (isMenuKey(static_cast<QKeyEvent *>(event))) {
            // Refused on the control's behalf, so the menu's shortcut fires (Ctrl+X opens the
            // exit confirmation rather than cutting).
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // A menu key reaches a control only when its item is disabled (Ctrl+S): then it
        // does nothing at all.
        if (isMenuKey(keyEvent))
            return true;
        if (watched == MemoEdit) {
            char key = 0;
            if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)
                key = (keyEvent->modifiers() & Qt::ControlModifier) ? 10 : 13;
            else if (keyEvent->text().size() == 1 && keyEvent->text().at(0).unicode() < 0x80)
                key = char(keyEvent->text().at(0).unicode());
            if (key != 0) {
                MemoEditKeyPress(MemoEdit, key);
                if (key == 0)
                    return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (watched == SplitterTreeView->handle(1))
            m_treeSplitterDragged = false;
        break;
    case QEvent::MouseButtonRelease:
        if (watched == SplitterTreeView->handle(1) && m_treeSplitterDragged) {
            m_treeSplitterDragged = false;
            SplitterTreeViewMoved();
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Notification area and hiding

void TChat::setTrayAvailability(std::function<bool()> available)
{
    m_trayAvailable = std::move(available);
}

bool TChat::trayAvailable() const
{
    return m_trayAvailable && m_trayAvailable();
}

void TChat::TrayIcon(int action)
{
    switch (action) {
    case 1:
        ensureTray()->show();
        break;
    case 2:
        if (m_tray)
            m_tray->hide();
        break;
    case 3:
        ensureTray()->setIcon(appIcon());
        m_tray->setToolTip(QString::fromLatin1(TrayBanner));
        break;
    default:
        break;
    }
}

void TChat::closeEvent(QCloseEvent *event)
{
    // Closing never ends the program; only the two exit commands do.
    event->ignore();
    ChatClose();
}

void TChat::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        // After the state change has been handled, as when the application reports it.
        QTimer::singleShot(0, this, &TChat::AppMinimize);
}

void TChat::ChatClose()
{
    if (!trayAvailable()) {
        // With no notification area a hidden window could never come back: minimize only,
        // and keep the taskbar button.
        showMinimized();
        return;
    }
    TrayIcon(1);
    hide();
}

void TChat::AppMinimize()
{
    if (!isMinimized() || !trayAvailable())
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    close();
}

void TChat::showFromTray()
{
    TrayIcon(2);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TChat::WMTrayNotify(QSystemTrayIcon::ActivationReason reason)
{
    // A left click shows the window. The right click's menu is opened by the icon itself;
    // double clicks and the rest are ignored.
    if (reason == QSystemTrayIcon::Trigger)
        showFromTray();
}

void TChat::Openchat1Click()
{
    showFromTray();
}

bool TChat::confirmExit()
{
    return MessageBoxes::ask(isVisible() ? this : nullptr, QMessageBox::Question,
                             QStringLiteral("Exiting Parlane..."),
                             QStringLiteral("Do you want to exit?"),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Ok;
}

void TChat::CloseParlane1Click()
{
    if (!confirmExit())
        return;
    TrayIcon(2);
    endProgram();
}

void TChat::Exit1Click()
{
    if (!confirmExit())
        return;
    endProgram();
}

void TChat::setProgramEnd(std::function<void()> end)
{
    m_programEnd = std::move(end);
}

void TChat::endProgram()
{
    // The scan thread is cut off first, so that nothing of a pass under way reaches the window
    // on the way out; the end does not wait for it.
    if (LanThread) {
        LanThread->abandon();
        LanThread->LAN.FreeLAN();
    }
    // By default the event loop ends without handling what is still queued; main() returns 0.
    if (m_programEnd)
        m_programEnd();
}

void TChat::ChatDestroy()
{
    if (m_tray)
        m_tray->hide();
    if (!LanThread)
        return;
    // At the program's end the thread is already cut off (an exit command, or the end of the
    // event loop) and may be inside a blocking lookup: it stays for the process to end. A
    // window destroyed while the program goes on, as in tests, takes its thread with it.
    const bool programEnding = LanThread->isAbandoned();
    LanThread->abandon();
    LanThread->LAN.FreeLAN();
    if (!programEnding) {
        delete LanThread;
        LanThread = nullptr;
    }
}

void TChat::NotifyMessageWhileHidden(const QString &title, const QString &text)
{
    if (isVisible() || !m_tray || !m_tray->isVisible())
        return;
    const QString firstLine = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    m_tray->showMessage(title, firstLine, appIcon());
}

// What the LAN scan does to the window

void TChat::setScanStatus(const QString &text)
{
    m_panel0->setText(text);
}

void TChat::setOwnComputerLine(const QString &text)
{
    m_panel1->setText(text);
}

void TChat::setRefreshEnabled(bool enabled)
{
    SpeedButton1->setEnabled(enabled);
}

void TChat::clearTree()
{
    TreeView->clear();
}

void TChat::addGroupNode(const QString &name)
{
    auto *node = new QTreeWidgetItem(TreeView, {name});
    node->setIcon(0, ImageList.at(0));
    node->setData(0, ImageIndexRole, 0);
    node->setData(0, SelectedIndexRole, 0);
}

void TChat::addComputerNode(const QString &name)
{
    QTreeWidgetItem *group = TreeView->topLevelItem(TreeView->topLevelItemCount() - 1);
    if (!group)
        return;
    auto *node = new QTreeWidgetItem(group, {name});
    QIcon icon;
    for (const QSize &size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(ImageList.at(1).pixmap(size), QIcon::Normal);
        icon.addPixmap(ImageList.at(3).pixmap(size), QIcon::Selected);
    }
    node->setIcon(0, icon);
    node->setData(0, ImageIndexRole, 1);
    node->setData(0, SelectedIndexRole, 3);
}

void TChat::expandTree()
{
    TreeView->expandAll();
}
