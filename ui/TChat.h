#pragma once

#include "ScanView.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class MessageEdit;
class ProgramStarter;
class SoundPlayer;
class ServicePublisher;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class UDPBinding;
class UDPClient;
class UDPServer;

/**
 * The program's main window: computer tree, the three conversation logs, the edit box, tool
 * bar, status bar, main menu and tray menu. It owns both UDP endpoints. Closing or minimizing
 * it hides it in the notification area; the program ends only through "Exit" or the tray's
 * "Close Parlane", each confirmed. Its controls are public members under the names the rest
 * of the program uses. Main thread only.
 */
class TChat
    : public QMainWindow
    , public ScanView
{
    Q_OBJECT
public:
    /** Roles of a tree node's data: the ImageList index shown normally and when selected. */
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    static constexpr int SelectedIndexRole = Qt::UserRole + 2;
    /** The tree's width at start, in pixels. */
    static constexpr int TreeStartWidth = 201;

    /**
     * Builds the window, opens the receiving endpoint on UDP port 8888 and runs ChatCreate.
     * Throws when the port cannot be bound or this computer's address cannot be looked up.
     */
    explicit TChat(QWidget *parent = nullptr);
    ~TChat() override;

    /** The text of status bar panel 0 or 1. */
    QString panelText(int panel) const;
    /** The width of status bar panel 0, in pixels. */
    int panel0Width() const;

    /**
     * Shows a desktop notification for a message that arrived while the window is hidden in
     * the notification area: the entry's title and the first line of the text. Does nothing
     * while the window is shown. Neither shows the window nor changes the icon.
     */
    void NotifyMessageWhileHidden(const QString &title, const QString &text);

    /**
     * Replaces the check whether the desktop has a notification area (by default
     * QSystemTrayIcon::isSystemTrayAvailable); lets tests run the tray's steps offscreen.
     */
    void setTrayAvailability(std::function<bool()> available);
    /**
     * Replaces how a confirmed exit ends the program (by default the event loop ends and
     * main() returns 0); lets tests see the end without ending their own event loop.
     */
    void setProgramEnd(std::function<void()> end);
    /**
     * The one notification-area icon, made when first needed; visible exactly while the window
     * is hidden in it.
     */
    QSystemTrayIcon *trayIcon();
    /** Replaces what plays the new-message sound (by default the system's). */
    void setSoundPlayer(std::unique_ptr<SoundPlayer> player);
    /** Replaces what starts the "net send" program (by default the system's). */
    void setProgramStarter(std::unique_ptr<ProgramStarter> starter);

    // The conversation logs. Main thread.

    /** Adds one entry at the end of log; the rest of its text is left as it is. */
    void AppendEntry(QPlainTextEdit *log, const QString &direction, const QString &title,
                     const QString &stamp, const QString &message);
    /** Scrolls log so that its last line is visible; changes neither its text nor the page. */
    void ScrollToEnd(QPlainTextEdit *log);
    /** Records a received message in "Incoming" and "All", and shows both logs' ends. */
    void RecordReceived(const QString &title, const QString &stamp, const QString &text);
    /** Records a confirmed message in "Sent items" and "All", and shows both logs' ends. */
    void RecordSent(const QString &title, const QString &stamp, const QString &text);

    // ScanView
    void setScanStatus(const QString &text) override;
    void setOwnComputerLine(const QString &text) override;
    void setRefreshEnabled(bool enabled) override;
    void clearTree() override;
    void addGroupNode(const QString &name) override;
    void addComputerNode(const QString &name) override;
    void expandTree() override;

    QToolBar *ToolBar;
    QWidget *ToolButton1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton4;
    QToolButton *SpeedButton3;
    QStatusBar *StatusBar;
    QTreeWidget *TreeView;
    QSplitter *SplitterTreeView;
    QWidget *Panel;
    QTabWidget *PageControl;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QWidget *TabSheet3;
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;
    QPlainTextEdit *Memo3;
    QSplitter *SplitterPanel;
    MessageEdit *MemoEdit;

    QMenuBar *Menu;
    QMenu *File1;
    QAction *Saveastext1;
    QAction *N2;
    QAction *Exit1;
    QMenu *LAN1;
    QAction *Refresh1;
    QAction *Sendmessage1;
    QAction *UseNetSend1;
    QMenu *Options1;
    QAction *Stayontop1;
    QAction *Playsoundonnewmessage1;
    QMenu *Language1;
    QAction *English1;
    QAction *Settings1;
    QMenu *Help1;
    QAction *About1;

    QMenu *PopupMenu;
    QAction *Openchat1;
    QAction *N1;
    QAction *CloseParlane1;

    /** Tree pictures: 0 workgroup, 1 computer, 2 open workgroup, 3 selected computer. */
    QList<QIcon> ImageList;

    ::UDPServer *UDPServer = nullptr;
    ::UDPClient *UDPClient = nullptr;

public Q_SLOTS:
    void ChatCreate();
    void SplitterTreeViewMoved();
    void Stayontop1Click();
    void UseNetSend1Click();
    void SpeedButton3Click();
    void About1Click();
    void Saveastext1Click();
    void Settings1Click();
    void Refresh1Click();
    void UDPclientSend();
    void PageControlChange();

    /** Hides the window in the notification area; without one, minimizes it. */
    void ChatClose();
    /** The window was minimized: hide it in the notification area as closing does. */
    void AppMinimize();
    /** Mouse activity on the notification-area icon. */
    void WMTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void Openchat1Click();
    void CloseParlane1Click();
    void Exit1Click();
    /** The window is being destroyed at the end of the program. */
    void ChatDestroy();
    /** 1 shows the notification-area icon, 2 removes it, 3 renews its picture and tip. */
    void TrayIcon(int action);

public:
    /** A datagram arrived at port 8888; called on the main thread, one at a time. */
    void UDPserverRead(::UDPServer *Sender, const QByteArray &AData, UDPBinding &ABinding);
    /**
     * A character typed into MemoEdit: 13 for Enter and Shift+Enter, 10 for Ctrl+Enter.
     * Setting Key to 0 keeps it from the edit box.
     */
    void MemoEditKeyPress(QObject *Sender, char &Key);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QMenu *createPopupMenu() override;

private:
    void buildMenus();
    void buildToolBar();
    void buildClientArea();
    void buildStatusBar();
    void buildTray();
    QSystemTrayIcon *ensureTray();
    bool trayAvailable() const;
    bool confirmExit();
    void showFromTray();
    void endProgram();
    bool isMenuKey(const QKeyEvent *event) const;

    QLabel *m_panel0;
    QLabel *m_panel1;
    QSystemTrayIcon *m_tray = nullptr;
    std::function<bool()> m_trayAvailable;
    std::function<void()> m_programEnd;
    /** The name of the last computer of the published LAN list with that address, or empty. */
    QString senderName(const QString &address) const;

    QList<QKeySequence> m_menuKeys;
    std::unique_ptr<SoundPlayer> m_sound;
    std::unique_ptr<ProgramStarter> m_programStarter;
    int m_answerWaits = 0; ///< sends waiting for their answer, nested inside one another
    bool m_treeSplitterDragged = false;
    std::unique_ptr<ServicePublisher> m_publisher; ///< announces this copy while the window lives
};

/** The program's one main window; created first at start. */
extern TChat *Chat;
