#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "actions/group_follower.h"
#include "actions/network_receiver.h"
#include "actions/status_panel.h"
#include "capture/press_event.h"
#include "capture/signal_blink.h"
#include "capture/window_timers.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "ui/skinned_widget.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;

namespace zembrix::ui {

class GroupCombo;
class Page;
class SkinButton;
class StatusLabel;

// What the main window reaches outside itself. Every hook may be left empty (tests, the pieces
// that are not wired yet): an empty hook does nothing, answers "no", or in createPage's case
// gives a placeholder page.
struct MainWindowHooks {
    // Page `index` (0 Entries, 1 Parallel port, 2 Keys, 3 Settings, 4 About) as a child of
    // `parent`. Reading the settings file, and with it the start of capture, happens inside the
    // creation of page 3.
    std::function<Page*(int index, QWidget* parent)> createPage;
    // Whether page `index` is made only when first shown or asked for (page()), not by Initialise:
    // a page the start does not need costs nothing until then.
    std::function<bool(int index)> createPageLater;
    // Grabs hot key 100 (Ctrl+Alt+F9) or 200 (Ctrl+Alt+F10); false when someone else holds it.
    std::function<bool(int hotKeyId)> registerHotKey;
    // Whether the desktop has a notification area now; the window hides itself on minimise only
    // then. The tray icon is made either way and appears when a notification area starts later.
    std::function<bool()> trayAvailable;
    // Whether the tray reports a click on the icon only as a single click (StatusNotifierItem
    // trays); a single click then restores the window, as a double click does elsewhere. Asked once,
    // when the icon is made.
    std::function<bool()> trayClicksAreSingle;
    // The tray icon is made by the shell (CreateTrayIcon) once the window is painted, not by
    // Initialise: finding out which tray the desktop has talks to it over D-Bus.
    bool trayIconLater = false;
    std::function<void()> loadDatabase;
    std::function<bool()> saveDatabase;  // false when nothing was saved (the window then stays)
    std::function<void()> releaseSystemKeyMode;
    // "Minimize To System Tray", read at every minimise.
    std::function<bool()> minimizeToTray;
    std::function<bool()> debugMode;
    std::function<void()> closeDebugLog;
    // Ends capture and recognition and waits for both threads.
    std::function<void()> stopCapture;
    // The tick of the repeat-delay timer: releases the repeat lock.
    std::function<void()> repeatDelayElapsed;
    // Closes the serial port when the window object goes.
    std::function<void()> closePort;
    // The Groups or the hand's choice among them changed (the Group in force may follow).
    std::function<void()> groupsChanged;
    // The receivers on the network with their last message (see NetworkReceiversChanged).
    std::function<std::vector<actions::NetworkReceiverStatus>()> networkReceivers;
};

// The skinned main window: five tab buttons over five pages, the status panel of the last
// recognised key with the signal lamp, the "Active Group" list, the tray icon and the two group
// hot keys. Workers reach it through StatusPanel and WindowTimers, from any thread: those calls are
// queued to the window's thread.
class MainWindow : public SkinnedWidget, public actions::StatusPanel, public capture::WindowTimers {
    Q_OBJECT
  public:
    enum PageIndex { kEntriesPage = 0, kParallelPortPage, kKeysPage, kSettingsPage, kAboutPage, kPageCount };
    enum StatusField {
        kEntryName = 0,
        kKeyName,
        kGroupName,
        kCommand,
        kPortData,
        kWindow,
        kStatusFieldCount
    };
    static constexpr int kHotKeyNextGroup = 100;
    static constexpr int kHotKeyPreviousGroup = 200;
    static constexpr const char* kSaveQuestion = "Do you want to save changes ? ";
    static constexpr const char* kHotKeyFailedMessage = "Unable to register hotkey";
    static constexpr int kNetworkRowIntervalMs = 250;

    MainWindow(model::KeyDatabase& db, model::MessageSink& sink, capture::SignalBlink& blink,
               MainWindowHooks hooks, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence: hot keys, pages (settings read, capture started), group table flags,
    // tray icon, key database, lamp, active group.
    void Initialise();

    void SwitchPage(int page);
    int currentPage() const { return currentPage_; }
    // Ctrl+Alt+F9 (100) / Ctrl+Alt+F10 (200): the next or previous Group becomes active.
    void OnHotKey(int hotKeyId);
    // Re-renders every page and the "Active Group" list from the database.
    void RebuildFromModel();

    // actions::StatusPanel, any thread.
    void ShowRecognition(const actions::StatusTexts& texts) override;
    void SetStatusColour(uint32_t rgb) override;
    // The receiver's state ("Receiver disconnected: /dev/ttyUSB0"), any thread: in the title and the
    // tray tooltip while it lasts, as a tray notice when it changes. A connected receiver clears it.
    void ShowReceiverStatus(const std::string& text);
    // Which receiver listens ("/dev/lirc0 - eHome (mceusb)", "COM1 (DCD)"), or that none does and
    // why (`detail`, in the line's tooltip); window thread.
    void ShowReceiverInUse(const std::string& line, const std::string& detail);
    // The receivers on the network changed (a message came): the Receiver row lists them again, with
    // their last message time, from MainWindowHooks::networkReceivers. Any thread, as often as
    // messages come: the row is redrawn at most once per kNetworkRowIntervalMs.
    void NetworkReceiversChanged();
    // A press event of any receiver, any thread; never waits. A press (not its repeats) lights the
    // lamp and shows its button in the Key Name value, naming a receiver on the network
    // ("Power from bedroom").
    void ShowPressEvent(const capture::PressEvent& event);
    // The Group in force and why, any thread: selected in the "Active Group" list with the reason
    // below it, in the list's and the tray icon's tooltips.
    void ShowGroupInForce(const actions::GroupInForce& inForce);
    // Said in the same places when the desktop does not tell which window is in front.
    void ShowFocusNotTracked(const std::string& text);
    // A notice that must not hold anything up (window thread): the status panel's last line shows
    // it, whole in its tooltip, until the next recognised button; an empty text clears it.
    void ShowNotice(const std::string& text);
    // While the window is hidden in the tray: `text` as a tray notice and in the status panel's
    // last line, so that no message box waits for a click nobody sees. False (nothing done) while
    // the window can be seen, or before it was first shown.
    bool CarryWhileHidden(const std::string& text, model::MessageIcon icon);
    // capture::WindowTimers, any thread.
    void StartSignalBlink() override;
    void StartRepeatDelay(int32_t milliseconds) override;

    // Timer ticks (the timers call these; tests too).
    void OnBlinkTick();
    void OnRepeatDelayTick();

    // Closing: the close button asks to save when needed; "Exit Zembrix" never asks.
    void CloseByButton();
    void ExitFromTray();
    void ShowFromTray();
    bool hasEnded() const { return ended_; }
    // The tray icon with the lamp, the tooltip and the Groups as they are now; once.
    void CreateTrayIcon();

    // The lamp now shown by the tray icon and the indicator (a skin resource number).
    int trayIconId() const { return trayIconId_; }
    int indicatorIconId() const { return indicatorIconId_; }
    bool blinkTimerActive() const { return blinkTimer_.isActive(); }
    bool repeatTimerActive() const { return repeatTimer_.isActive(); }
    bool networkRowTimerActive() const { return networkRowTimer_.isActive(); }

    // Made here when it was left for later (MainWindowHooks::createPageLater).
    Page* page(int index);
    SkinButton* tabButton(int index) const { return tabs_.at(index); }
    SkinButton* minimiseButton() const { return minimiseButton_; }
    SkinButton* closeButton() const { return closeButton_; }
    SkinButton* signalIndicator() const { return indicator_; }
    GroupCombo* groupList() const { return groupList_; }
    StatusLabel* statusValue(StatusField field) const { return statusValues_.at(field); }
    StatusLabel* groupReason() const { return groupReason_; }
    StatusLabel* receiverLine() const { return receiverLine_; }
    QString trayToolTip() const;

  signals:
    // The window has ended (closed or exited); the program ends with it.
    void finished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    enum class CloseAnswer { kGoOn, kStay };

    void BuildControls();
    void BuildStatusPanel();
    void RegisterHotKeys();
    void CreatePages();
    Page* CreatePage(int index);
    void ClearSlotFlags();
    void SetUpIndicator();
    void SetTrayIcon(int iconId);
    void SetIndicatorIcon(int iconId);
    void RebuildGroupList();
    void OnGroupChosen(int index);
    void ApplyGroupInForce(const actions::GroupInForce& inForce);
    void UpdateToolTips();
    void ApplyTabIcons(int page, bool selected);
    // Asks the save question when the database changed; saves on Yes.
    CloseAnswer AskToSave();
    void ReleaseSystemKeyMode();
    void End();
    void RemoveTrayIcon();
    bool TrayAvailable() const;
    void OnTrayActivated(int reason);
    void RebuildTrayGroups();
    void CheckTrayGroup();
    // The newest status waiting for the window thread; one update at most is queued for it.
    void ApplyPendingStatus();
    void ApplyPress(int keyIndex, const std::string& receiver);
    // `keyName` as the Key Name value shows it: naming the receiver when it is the button of the last
    // press and that came from the network.
    QString KeyNameShown(const QString& keyName) const;
    void LightLamp();
    void TakeNetworkReceivers();
    void OnNetworkRowTick();
    void ShowReceiverRow();

    model::KeyDatabase& db_;
    model::MessageSink& sink_;
    capture::SignalBlink& blink_;
    MainWindowHooks hooks_;

    std::array<SkinButton*, kPageCount> tabs_{};
    std::array<Page*, kPageCount> pages_{};
    std::array<StatusLabel*, kStatusFieldCount> statusValues_{};
    SkinButton* minimiseButton_ = nullptr;
    SkinButton* closeButton_ = nullptr;
    SkinButton* indicator_ = nullptr;
    GroupCombo* groupList_ = nullptr;
    StatusLabel* groupReason_ = nullptr;  // why the Group in force is (under the list)
    StatusLabel* receiverLine_ = nullptr;
    QString receiverInUse_;        // the local receiver's line
    QString receiverInUseDetail_;  // why there is none
    std::vector<actions::NetworkReceiverStatus> networkReceivers_;
    std::atomic<bool> networkRowQueued_{false};
    bool networkRowStale_ = false;  // changed while the row rests
    QTimer networkRowTimer_;        // runs only after a redraw, so that a burst redraws it once more
    QString pressKeyName_;          // the button of the last press
    QString pressReceiver_;         // and its receiver on the network, empty for the local one
    QString titleText_ = QStringLiteral("Zembrix");
    QString groupText_;  // "Group Video, for mpv"
    QString focusNote_;  // why no window puts a Group in force
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    std::vector<QAction*> trayGroupActions_;  // the Groups and a separator, owned by the menu
    QAction* trayShowAction_ = nullptr;
    bool trayClicksAreSingle_ = false;
    QString pendingTrayNotice_;  // a receiver's state told before the icon was made

    // A burst of presses must not queue an update per press: workers overwrite the pending values.
    struct PendingPress {
        int keyIndex = -1;
        std::string receiver;
    };
    struct PendingStatus {
        std::optional<actions::StatusTexts> texts;
        std::optional<int> colourMode;
        std::optional<PendingPress> press;
        bool pressAfterTexts = false;  // told after the texts, so shown after them
        bool queued = false;
    };
    std::mutex statusMutex_;
    PendingStatus pendingStatus_;

    QTimer blinkTimer_;   // the signal lamp blinking
    QTimer repeatTimer_;  // the repeat delay
    int currentPage_ = kEntriesPage;
    int trayIconId_ = 0;
    int indicatorIconId_ = 0;
    bool rebuildingGroups_ = false;
    bool ended_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace zembrix::ui
