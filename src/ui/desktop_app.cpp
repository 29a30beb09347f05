#include "ui/desktop_app.h"

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actions/group_follower.h"
#include "actions/key_sender_choice.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/settings.h"
#include "model/shown_notices.h"
#include "platform/focus_tracker_choice.h"
#include "platform/process_launcher.h"
#include "platform/qt/gnome_shell.h"
#include "platform/qt/gnome_shell_focus_tracker.h"
#include "platform/qt/gnome_shell_window_system.h"
#include "platform/qt/kwin_focus_tracker.h"
#include "platform/qt/kwin_window_system.h"
#include "runtime/command_line.h"
#include "runtime/input_choice.h"
#include "runtime/lircd_choice.h"
#include "runtime/runtime.h"
#include "ui/about_page.h"
#include "ui/entries_page.h"
#include "ui/global_hot_keys.h"
#include "ui/group_combo.h"
#include "ui/group_hot_key_choice.h"
#include "ui/keys_page.h"
#include "ui/main_window.h"
#include "ui/network_receivers_box.h"
#include "ui/parallel_port_page.h"
#include "ui/qt_message_sink.h"
#include "ui/session_bus_reach.h"
#include "ui/settings_page.h"
#include "ui/target_window_dialog.h"
#include "ui/window_scale.h"

namespace zembrix::ui {
namespace {

bool WaylandSession() {
    return actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

// On Wayland the window runs under XWayland whenever there is one: only there can the skinned
// window move itself when dragged, the finder grab the pointer to pick a window, and the X11 hot
// keys fall back to a grab. A platform the user chose (QT_QPA_PLATFORM) is kept.
void ChooseQtPlatform() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((chosen && *chosen) || !WaylandSession() || !display || !*display) return;
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// KWin's focus tracker on KDE Plasma Wayland and GNOME Shell's (through Zembrix's extension) on
// GNOME, which need D-Bus; elsewhere the runtime takes X11's or the wlroots one.
std::unique_ptr<platform::FocusTracker> DesktopFocus() {
    if (platform::KWinWindowSystem::IsKdeWaylandSession(std::getenv("XDG_CURRENT_DESKTOP"),
                                                        std::getenv("WAYLAND_DISPLAY")))
        return platform::KWinFocusTracker::Connect();
    return platform::ConnectGnomeShellFocus();
}

// KWin's lookup of native windows on KDE Plasma Wayland and GNOME Shell's (through Zembrix's
// extension) on GNOME, which need D-Bus; elsewhere the runtime takes the wlroots one.
std::unique_ptr<platform::WindowSystem> KWinWindows() {
    if (platform::GnomeShell::InGnomeWaylandSession()) return platform::ConnectGnomeShellWindows();
    if (!platform::KWinWindowSystem::IsKdeWaylandSession(std::getenv("XDG_CURRENT_DESKTOP"),
                                                         std::getenv("WAYLAND_DISPLAY")))
        return nullptr;
    return platform::KWinWindowSystem::Connect();
}

// A box's answer when it is printed instead of shown: as if closed without a choice, unless the
// run gave its replies to questions (--answer yes,no,...: one per question in turn, the last one
// for all later questions), for tests that drive the program as a whole.
model::MessageAnswer PrintMessage(const std::string& text, model::MessageButtons buttons,
                                  std::vector<model::MessageAnswer>& replies) {
    std::fprintf(stderr, "zembrix: message: %s\n", text.c_str());
    if (buttons == model::MessageButtons::kOk) return model::MessageAnswer::kOk;
    if (!replies.empty()) {
        const model::MessageAnswer reply = replies.front();
        if (replies.size() > 1) replies.erase(replies.begin());
        return reply;
    }
    return buttons == model::MessageButtons::kYesNo ? model::MessageAnswer::kNo
                                                    : model::MessageAnswer::kCancel;
}

// The replies of --answer, or nullopt when one is neither "yes" nor "no".
std::optional<std::vector<model::MessageAnswer>> ParseReplies(const std::string& text) {
    std::vector<model::MessageAnswer> replies;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string word =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word == "yes")
            replies.push_back(model::MessageAnswer::kYes);
        else if (word == "no")
            replies.push_back(model::MessageAnswer::kNo);
        else
            return std::nullopt;
        if (comma == std::string::npos) return replies;
        start = comma + 1;
    }
}

std::string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string(".") : current.string();
}

// How long after the work left for after the first paint (tray icon, hot keys, window tracking)
// the start counts as settled.
constexpr int kStartSettledMs = 2000;

// Calls `then` once, from the event loop, after the first paint of `window`; a few seconds after
// the start at the latest, for a desktop that never shows the window.
class FirstPaintHook : public QObject {
  public:
    static constexpr int kLatestMs = 3000;

    // Owned by `window`.
    FirstPaintHook(QWidget* window, std::function<void()> then)
        : QObject(window), window_(window), then_(std::move(then)) {
        window_->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] {
            if (then_) std::exchange(then_, nullptr)();
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && then_) {
            QTimer::singleShot(0, window_, std::exchange(then_, nullptr));
        }
        return false;
    }

  private:
    QWidget* window_;
    std::function<void()> then_;
};

// A Group made active from another thread (by name, through the runtime) is shown in the window
// from the window's thread; changes the window made itself are shown already.
class GroupListFollower : public runtime::GroupObserver {
  public:
    void SetWindow(MainWindow* window) { window_ = window; }
    void OnGroupInForce(int, const std::string&) override {
        MainWindow* window = window_;
        if (window == nullptr || QThread::currentThread() == window->thread()) return;
        QMetaObject::invokeMethod(
            window, [window] { window->RebuildFromModel(); }, Qt::QueuedConnection);
    }

  private:
    std::atomic<MainWindow*> window_{nullptr};
};

// The window around the runtime: the pages, the hot keys and the message boxes are its own, the
// rest is the runtime's.
class DesktopCore {
  public:
    DesktopCore(runtime::InputChoice input, runtime::CommandLine args, runtime::MqttArguments mqttArguments)
        // The data folder is the current one (--dir changed into it), named in full as the Entries
        // page names it.
        : runtime_(CurrentFolder(), std::move(input), BackEnds(),
                   {std::move(args), std::move(mqttArguments)}) {}

    // `beforeShow` sees the initialised window just before it is shown.
    int Run(const std::function<void(MainWindow&)>& beforeShow) {
        MainWindowHooks hooks;
        hooks.createPage = [this](int index, QWidget* parent) { return CreatePage(index, parent); };
        // The pages the start does not need are made when first shown.
        hooks.createPageLater = [](int index) {
            return index == MainWindow::kParallelPortPage || index == MainWindow::kKeysPage ||
                   index == MainWindow::kAboutPage;
        };
        // The hot keys are grabbed once the window is painted (StartAfterFirstPaint), the
        // stored combinations at once: nothing to grab before.
        hooks.registerHotKey = [](int) { return true; };
        hooks.trayIconLater = true;  // made with the hot keys, after the first paint
        hooks.loadDatabase = [this] { runtime_.LoadFiles(); };
        hooks.groupsChanged = [this] { runtime_.GroupsChanged(); };
        hooks.saveDatabase = [this] {
            model::KeyDatabase& db = runtime_.db();
            const std::string& dir = db.workingDirectory;
            return model::SaveKeyDatabase(model::DataFilePath(dir, model::kKeyDatabaseFileName),
                                          model::DataFilePath(dir, model::kRemoteDefinitionFileName), db,
                                          sink_);
        };
        hooks.releaseSystemKeyMode = [this] { ReleaseSystemKeyMode(); };
        hooks.minimizeToTray = [this] { return settingsPage_ && settingsPage_->minimizeToTray(); };
        hooks.debugMode = [this] { return runtime_.debugLog().enabled(); };
        hooks.closeDebugLog = [this] { runtime_.debugLog().Close(); };
        hooks.stopCapture = [this] { StopCapture(); };
        hooks.repeatDelayElapsed = [this] { runtime_.OnRepeatDelayElapsed(); };
        hooks.networkReceivers = [this] { return runtime_.networkReceivers(); };

        window_ =
            std::make_unique<MainWindow>(runtime_.db(), sink_, runtime_.capture().blink, std::move(hooks));
        sink_.SetParentWidget(window_.get());
        // Messages that come while the window is hidden in the tray (a press whose program is
        // missing, a port error) become tray notices, also kept on stderr.
        sink_.SetHiddenRoute([this](const std::string& text, model::MessageIcon icon) {
            if (!window_ || !window_->CarryWhileHidden(text, icon)) return false;
            std::fprintf(stderr, "zembrix: message: %s\n", text.c_str());
            return true;
        });
        runtime_.Attach(*window_, *window_);
        groupFollower_.SetWindow(window_.get());
        runtime_.AddGroupObserver(groupFollower_);
        QObject::connect(window_.get(), &MainWindow::finished, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);

        window_->Initialise();
        if (settingsPage_) {
            settingsPage_->SetGroupHotKeysChanged(
                [this](const std::string& next, const std::string& previous) {
                    ApplyHotKeys(next, previous);
                });
        }
        StartServices();
        runtime_.StartReplay();
        new FirstPaintHook(window_.get(), [this] { StartAfterFirstPaint(); });
        if (beforeShow) beforeShow(*window_);
        window_->show();
        const int code = QApplication::exec();
        StopCapture();
        groupFollower_.SetWindow(nullptr);
        window_.reset();  // closes the port, deletes the pages
        return code;
    }

    void PrintMessages(std::vector<model::MessageAnswer> replies) {
        sink_.SetPresenter([replies = std::move(replies)](
                               const std::string& text, model::MessageButtons buttons,
                               model::MessageIcon) mutable { return PrintMessage(text, buttons, replies); });
    }

  private:
    // What talks to the desktop (the tray icon, the hot-key grab or portal, the focus tracker, the
    // window lookup: X connections, D-Bus and Wayland round trips) starts once the window is
    // painted, so that none of it holds up the window's first appearance.
    void StartAfterFirstPaint() {
        window_->CreateTrayIcon();
        hotKeys_ = std::make_unique<GlobalHotKeys>();
        QObject::connect(hotKeys_.get(), &GlobalHotKeys::pressed, window_.get(), &MainWindow::OnHotKey);
        // Told once for both keys: nothing on this desktop can deliver them.
        if (hotKeys_->unavailable())
            runtime_.TellOnce("hot keys unavailable", GlobalHotKeys::kUnavailableText);
        // The stored group hot keys; a notice about them comes over the shown window.
        if (settingsPage_) {
            const model::Settings& settings = runtime_.settings();
            ApplyHotKeys(settings.nextGroupHotKey, settings.previousGroupHotKey);
        }
        FollowFocus();
        if (settingsPage_ && platform::GnomeShell::InGnomeWaylandSession())
            settingsPage_->OfferGnomeExtension([this] { TurnOnGnomeExtension(); });
        runtime_.ConnectWindowLookup();
        // The start's temporary blocks, freed by now, go back to the system instead of staying in
        // the heap of a program that may sit in the tray for days.
        QTimer::singleShot(kStartSettledMs, window_.get(), [] { malloc_trim(0); });
    }

    // What the user should know about the hot keys never stops a start with a message box.
    void ApplyHotKeys(const std::string& next, const std::string& previous) {
        if (!hotKeys_) return;  // grabbed after the first paint, with the choice then in force
        const std::string notice = ApplyGroupHotKeys(*hotKeys_, next, previous, sink_);
        const auto joined = [](const std::string& first, const std::string& second) {
            return first.empty() ? second : first + " " + second;
        };
        std::string shown = notice;
        std::string warning = notice;
        if (hotKeys_->grabsUnderWayland()) {
            // In the status line at the first start in this data folder; the warning sign keeps it.
            warning = joined(warning, GlobalHotKeys::kXWaylandGrabText);
            const std::string notices =
                model::DataFilePath(runtime_.db().workingDirectory, model::kShownNoticesFileName);
            if (!toldXWaylandGrab_ && model::FirstShowing(notices, "hot keys under XWayland"))
                shown = joined(shown, GlobalHotKeys::kXWaylandGrabText);
            toldXWaylandGrab_ = true;
        }
        // An empty notice clears only a hot-key notice of its own, not another one meanwhile.
        if (!shown.empty() || showsHotKeyNotice_) window_->ShowNotice(shown);
        showsHotKeyNotice_ = !shown.empty();
        settingsPage_->groupHotKeyChoice()->SetWarning(warning);
        ShowGroupHotKeysOnAbout(hotKeys_->combinationText(MainWindow::kHotKeyNextGroup),
                                hotKeys_->combinationText(MainWindow::kHotKeyPreviousGroup));
    }

    // A notice from any thread into the status line; on stderr before the window is there.
    void ShowNoticeQueued(const std::string& text) {
        MainWindow* window = window_.get();
        if (window == nullptr) {
            std::fprintf(stderr, "zembrix: %s\n", text.c_str());
            return;
        }
        QMetaObject::invokeMethod(
            window, [window, text] { window->ShowNotice(text); }, Qt::QueuedConnection);
    }

    // The runtime's services, with what the window shows of them: LIRC programs served as the
    // command line and the settings ask (switched on the Settings page), the broker in force on the
    // Settings page (saving other values there connects to those).
    void StartServices() {
        if (!settingsPage_) return;
        if (const std::string error = runtime_.StartServices(); !error.empty())
            sink_.NotifyError("Not serving LIRC programs: " + error);
        ShowMqttInForce();
        QObject::connect(settingsPage_, &SettingsPage::lircdServingChosen, settingsPage_, [this](bool on) {
            const std::string error = runtime_.ServeLircd(on, settingsPage_->settings());
            if (error.empty()) return;
            sink_.NotifyError("Not serving LIRC programs: " + error);
            settingsPage_->ShowLircdServing(false);
        });
        QObject::connect(settingsPage_->networkReceiversBox(), &NetworkReceiversBox::changed, settingsPage_,
                         [this](const std::vector<model::NetworkReceiver>& receivers) {
                             runtime_.SetNetworkReceivers(receivers);
                         });
        QObject::connect(settingsPage_, &SettingsPage::mqttSettingsSaved, settingsPage_, [this] {
            runtime_.RestartMqtt(settingsPage_->settings());
            ShowMqttInForce();
        });
    }

    void ShowMqttInForce() {
        const runtime::MqttInForce inForce = runtime_.mqttInForce();
        settingsPage_->ShowMqttInForce(inForce.request.address, inForce.addressFromCommandLine,
                                       inForce.request.node, inForce.nodeFromCommandLine);
    }

    // Without a focus tracker on this desktop the Groups stay chosen by hand, and the window says so;
    // on GNOME on Wayland, once, how to turn Zembrix's Shell extension on.
    bool FollowFocus() {
        if (runtime_.FollowFocus(false)) return true;
        std::fprintf(stderr, "zembrix: %s\n", platform::kFocusNotTrackedText);
        window_->ShowFocusNotTracked(platform::kFocusNotTrackedText);
        if (platform::GnomeShell::InGnomeWaylandSession())
            runtime_.TellOnce("GNOME Shell extension off", platform::kGnomeShellExtensionOffText);
        return false;
    }

    // --- GNOME on Wayland: the Settings page's button turns Zembrix's Shell extension on. The
    // focus and the hot keys are taken up again as soon as it answers (the window lookup by
    // itself, at its next use). ---
    void TurnOnGnomeExtension() {
        if (const std::string failure = platform::GnomeShell::EnableExtension(); !failure.empty()) {
            sink_.NotifyError(failure);
            return;
        }
        QTimer::singleShot(1000, window_.get(), [this] {
            // Held meanwhile, so that the focus tracker and the hot keys share this connection.
            const std::shared_ptr<platform::GnomeShell> shell = platform::GnomeShell::Connect();
            if (!shell) {
                window_->ShowNotice(
                    "The GNOME Shell extension is on, but GNOME Shell has not loaded it: on Wayland a newly "
                    "installed extension loads at the next login.");
                return;
            }
            if (FollowFocus()) window_->ShowFocusNotTracked("");
            if (hotKeys_ && !hotKeys_->usesGnomeShell()) {
                hotKeys_ = std::make_unique<GlobalHotKeys>();
                QObject::connect(hotKeys_.get(), &GlobalHotKeys::pressed, window_.get(),
                                 &MainWindow::OnHotKey);
                ApplyHotKeys(settingsPage_->settings().nextGroupHotKey,
                             settingsPage_->settings().previousGroupHotKey);
            }
            window_->ShowNotice("The GNOME Shell extension is on.");
        });
    }

    // What the runtime tells the window: receiver and service conditions, notices, the Group in force,
    // and a Group chosen by a broker (through the Group list, so that the window shows it). Each may
    // come from a worker thread, and none waits for the window.
    runtime::RuntimeBackEnds BackEnds() {
        runtime::RuntimeBackEnds backEnds{sink_,
                                          launcher_,
                                          KWinWindows,
                                          [this](const std::string& text) {
                                              if (window_) window_->ShowReceiverStatus(text);
                                          },
                                          [this](const runtime::ReceiverInUse& inUse) {
                                              if (!inUse.detail.empty())
                                                  std::fprintf(stderr, "zembrix: %s\n", inUse.detail.c_str());
                                              if (window_)
                                                  window_->ShowReceiverInUse(inUse.line, inUse.detail);
                                          },
                                          [this](const std::string& text) { ShowNoticeQueued(text); }};
        backEnds.nativeFocus = DesktopFocus;
        // Conditions go to stderr; a failure also as a box, queued to the window's thread.
        backEnds.serviceStatus = [this](const std::string& text) {
            std::fprintf(stderr, "zembrix: %s\n", text.c_str());
            if (text.rfind("MQTT: connected", 0) == 0 || !window_) return;
            QMetaObject::invokeMethod(
                window_.get(), [this, text] { sink_.Notify(text); }, Qt::QueuedConnection);
        };
        backEnds.groupInForce = [this](const actions::GroupInForce& inForce) {
            if (window_) window_->ShowGroupInForce(inForce);
        };
        backEnds.pressEvent = [this](const capture::PressEvent& event) {
            if (window_) window_->ShowPressEvent(event);
        };
        backEnds.networkReceiversChanged = [this] {
            if (window_) window_->NetworkReceiversChanged();
        };
        backEnds.chooseGroup = [this](int group) {
            if (!window_) return;
            QMetaObject::invokeMethod(
                window_.get(), [this, group] { window_->groupList()->setCurrentIndex(group); },
                Qt::QueuedConnection);
        };
        return backEnds;
    }

    void ShowGroupHotKeysOnAbout(const std::string& next, const std::string& previous) {
        if (auto* about = qobject_cast<AboutPage*>(window_->page(MainWindow::kAboutPage)))
            about->ShowGroupHotKeys(next, previous);
    }

    Page* CreatePage(int index, QWidget* parent) {
        model::KeyDatabase& db = runtime_.db();
        switch (index) {
            case MainWindow::kEntriesPage:
                entries_ = new EntriesPage(
                    db, sink_, [this] { ReleaseSystemKeyMode(); }, TargetWindowDialog::SystemWindowPicker(),
                    parent);
                // The finder picks only X windows: on Wayland the open windows are offered as a list.
                if (WaylandSession()) {
                    entries_->targetWindowDialog()->SetWindowLister(
                        [this] { return runtime_.windows().TopLevelWindows(); });
                }
                entries_->SetGroupWindowRules(&runtime_.groupWindows().rules,
                                              [this] { return runtime_.SaveGroupWindows(); });
                entries_->SetEntryTriggers(&runtime_.entryTriggers(),
                                           [this] { return runtime_.SaveEntryTriggers(); });
                if (WaylandSession()) {
                    entries_->groupWindowDialog()->SetWindowLister(
                        [this] { return runtime_.windows().TopLevelWindows(); });
                }
                return entries_;
            case MainWindow::kParallelPortPage:
                return new ParallelPortPage(db, sink_, runtime_.parallelPort(), parent);
            case MainWindow::kKeysPage: {
                auto* keys = new KeysPage(db, sink_, runtime_.capture(), parent);
                keys->SetActiveValues(&runtime_.active());
                return keys;
            }
            case MainWindow::kSettingsPage:
                // The settings are read here, where the window has always read them: after the
                // pages before it, and ending with the start of capture. The page shows the record.
                runtime_.ReadSettings();
                settingsPage_ = new SettingsPage(
                    db, runtime_.active(), sink_, runtime_.settings(), runtime_.settingsHooks(),
                    runtime_.parallelPort(), runtime_.systemKeys(),
                    [this](bool readOnly) {
                        if (entries_) entries_->SetReadOnlyStrings(readOnly);
                    },
                    parent);
                QObject::connect(settingsPage_, &SettingsPage::keySenderChosen, settingsPage_,
                                 [this](const std::string& setting) { runtime_.ChooseKeySender(setting); });
                return settingsPage_;
            default:
                return nullptr;  // the window's About page
        }
    }

    void ReleaseSystemKeyMode() {
        if (settingsPage_) settingsPage_->ReleaseSystemKeyMode();
    }

    // Boxes first: a worker waiting for an answer must not hold up the join.
    void StopCapture() {
        sink_.Shutdown();
        runtime_.Stop();
    }

    QtMessageSink sink_;
    platform::DesktopLauncher launcher_;
    GroupListFollower groupFollower_;  // outlives the runtime that calls it
    runtime::Runtime runtime_;
    bool toldXWaylandGrab_ = false;
    bool showsHotKeyNotice_ = false;
    std::unique_ptr<GlobalHotKeys> hotKeys_;  // made after the first paint
    EntriesPage* entries_ = nullptr;          // owned by the window
    SettingsPage* settingsPage_ = nullptr;    // owned by the window
    std::unique_ptr<MainWindow> window_;
};

// --startup-probe: at the first paint of the window, print the wall-clock time and the resident
// memory, then end (tools/bench-startup.sh measures start-up with it). --screenshot FILE also
// saves the window's picture there first (for looking at the layout without a desktop).
class StartupProbe : public QObject {
  public:
    StartupProbe(MainWindow* window, QString screenshot, int screenshotDelayMs)
        : window_(window), screenshot_(std::move(screenshot)), screenshotDelayMs_(screenshotDelayMs) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, window_, [this] { Report(); });
        }
        return false;
    }

  private:
    void Report() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("first-paint-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // The processor time spent until then: on a loaded machine a steadier figure than the wall clock.
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::printf("cpu-ns %lld\n", static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
        PrintResident("rss");
        QTimer::singleShot(screenshotDelayMs_, window_, [this] {
            // After a delay, also what the program keeps once its start has settled.
            if (screenshotDelayMs_ > 0) PrintResident("rss-later");
            if (!screenshot_.isEmpty()) SaveScreenshots();
            window_->ExitFromTray();
        });
    }

    static void PrintResident(const char* label) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) std::printf("%s %s\n", label, line.substr(6).c_str());
        }
        std::fflush(stdout);
    }

    // FILE.png shows the window as it started; FILE-<page>.png each page in turn; FILE-entry-<n>.png
    // the Entries page with each Entry of the first Group selected; FILE-finder.png the Target Window
    // Settings dialog.
    void SaveScreenshots() {
        window_->grab().save(screenshot_);
        QString stem = screenshot_;
        if (stem.endsWith(QStringLiteral(".png"))) stem.chop(4);
        for (int p = 0; p < MainWindow::kPageCount; ++p) {
            window_->SwitchPage(p);
            window_->grab().save(QStringLiteral("%1-%2.png").arg(stem).arg(p));
        }
        auto* entries = dynamic_cast<EntriesPage*>(window_->page(MainWindow::kEntriesPage));
        if (entries == nullptr) return;
        window_->SwitchPage(MainWindow::kEntriesPage);
        QTreeWidgetItem* root = entries->tree()->topLevelItem(0);
        QTreeWidgetItem* group = root != nullptr && root->childCount() > 0 ? root->child(0) : nullptr;
        for (int e = 0; group != nullptr && e < group->childCount(); ++e) {
            entries->tree()->setCurrentItem(group->child(e));
            window_->grab().save(QStringLiteral("%1-entry-%2.png").arg(stem).arg(e));
        }
        TargetWindowDialog* dialog = entries->targetWindowDialog();
        QTimer::singleShot(300, dialog, [dialog, stem] {
            dialog->grab().save(QStringLiteral("%1-finder.png").arg(stem));
            dialog->reject();
        });
        dialog->Run();
    }

    MainWindow* window_;
    QString screenshot_;
    int screenshotDelayMs_;
    bool reported_ = false;
};

void UseSystemSansFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);  // 8 points at 96 dots per inch, the size the layout is made for
    QApplication::setFont(font);
}

}  // namespace

bool RunUnderXWayland(const char* chosenPlatform, bool waylandSession, const char* display) {
    return !(chosenPlatform && *chosenPlatform) && waylandSession && display && *display;
}

int RunDesktop(int argc, char** argv) {
    runtime::CommandLine args(argc, argv);
    // Input paths are meant from where the program was started, not from --dir.
    runtime::InputChoice input{runtime::AbsoluteInputPath(args.Value("--device")),
                               runtime::AbsoluteInputPath(args.Value("--replay")),
                               args.Has("--replay-realtime"), true};
    if (const std::optional<std::string> dir = args.Value("--dir")) {
        if (::chdir(dir->c_str()) != 0) {
            std::fprintf(stderr, "zembrix: cannot change into %s: %s\n", dir->c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (args.Has("--replay") && !input.replay) {
        std::fprintf(stderr, "zembrix: --replay needs a file\n");
        return 1;
    }
    if (const std::string error = runtime::ChooseLircd(args, {}, nullptr).error; !error.empty()) {
        std::fprintf(stderr, "zembrix: %s\n", error.c_str());
        return 1;
    }
    const std::optional<runtime::MqttArguments> mqttArguments = runtime::ReadMqttArguments(args);
    if (!mqttArguments) return 1;

    ChooseQtPlatform();
    SessionBusQuestion busQuestion;
    std::optional<QApplication> application;
    application.emplace(argc, argv);
    // A desktop enlargement that makes the window larger than the screen is made smaller before
    // anything is built; Qt takes its scale only when the application is made.
    if (const std::optional<double> ratio = MainWindowRatioToFit()) {
        const double desktopRatio = QGuiApplication::primaryScreen()->devicePixelRatio();
        bool set = false;
        double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&set);
        if (!set || current <= 0) current = 1.0;
        application.reset();
        qputenv("QT_SCALE_FACTOR", QByteArray::number(ScaleFactorFor(*ratio, desktopRatio, current), 'f', 4));
        application.emplace(argc, argv);
    }
    busQuestion.AskNow();
    QApplication::setApplicationName(QStringLiteral("Zembrix"));
    QApplication::setQuitOnLastWindowClosed(false);  // hidden in the tray is still running
    UseSystemSansFont();

    DesktopCore core(std::move(input), args, *mqttArguments);
    // For runs without anyone to answer boxes: each message is printed and closed at once.
    if (args.Has("--print-messages")) {
        std::vector<model::MessageAnswer> replies;
        if (const std::optional<std::string> answer = args.Value("--answer")) {
            std::optional<std::vector<model::MessageAnswer>> parsed = ParseReplies(*answer);
            if (!parsed) {
                std::fprintf(stderr, "zembrix: --answer takes yes or no, separated by commas\n");
                return 1;
            }
            replies = std::move(*parsed);
        }
        core.PrintMessages(std::move(replies));
    }
    std::unique_ptr<StartupProbe> probe;
    std::function<void(MainWindow&)> beforeShow;
    if (args.Has("--startup-probe") || args.Value("--screenshot")) {
        const QString screenshot = QString::fromStdString(args.Value("--screenshot").value_or(""));
        const int delayMs = std::atoi(args.Value("--screenshot-delay").value_or("0").c_str());
        beforeShow = [&probe, screenshot, delayMs](MainWindow& window) {
            probe = std::make_unique<StartupProbe>(&window, screenshot, delayMs);
            window.installEventFilter(probe.get());
        };
    }
    return core.Run(beforeShow);
}

}  // namespace zembrix::ui
