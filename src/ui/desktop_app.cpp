#include "ui/desktop_app.h"

#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/dispatcher.h"
#include "actions/key_sender_choice.h"
#include "actions/keystroke_injector.h"
#include "actions/parallel_port.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "command_line.h"
#include "headless_runner.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/settings.h"
#include "platform/combined_window_system.h"
#include "platform/process_launcher.h"
#include "platform/wlr_toplevel_window_system.h"
#include "platform/x11_connection.h"
#include "platform/x11_window_system.h"
#include "ui/about_page.h"
#include "ui/entries_page.h"
#include "ui/global_hot_keys.h"
#include "ui/keys_page.h"
#include "ui/kwin_window_system.h"
#include "ui/main_window.h"
#include "ui/parallel_port_page.h"
#include "ui/qt_message_sink.h"
#include "ui/settings_page.h"
#include "ui/target_window_dialog.h"

namespace zembrix::ui {
namespace {

// The input the window captures from: the serial port named in the settings, a device given on
// the command line, or a recorded capture (file or named pipe) replayed in place of a receiver.
struct InputChoice {
    std::optional<std::string> device;
    std::optional<std::string> replay;
    bool replayRealtime = false;
};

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

// X11 windows, and on Wayland the native ones where the desktop has a lookup for them (KWin's
// scripts on Plasma, foreign-toplevel on wlroots desktops); without one, native windows exist that
// no lookup sees.
platform::CombinedWindowSystem DesktopWindows(platform::WindowSystem& x11) {
    if (!WaylandSession()) return platform::CombinedWindowSystem(x11, nullptr, true);
    std::unique_ptr<platform::WindowSystem> native;
    if (KWinWindowSystem::IsKdeWaylandSession(std::getenv("XDG_CURRENT_DESKTOP"),
                                              std::getenv("WAYLAND_DISPLAY")))
        native = KWinWindowSystem::Connect();
    if (!native) native = platform::WlrToplevelWindowSystem::Connect();
    const bool listsEveryWindow = native != nullptr;
    return platform::CombinedWindowSystem(x11, std::move(native), listsEveryWindow);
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

// Everything the window wires together, made in the order the window needs it.
class DesktopCore {
  public:
    explicit DesktopCore(InputChoice input)
        : input_(std::move(input)),
          xtest_(x11_),
          injector_(xtest_, "/dev/uinput", [this](const std::string& text) { sink_.Notify(text); }),
          x11Windows_(x11_),
          windows_(DesktopWindows(x11Windows_)),
          port_(actions::PpdevPortOpener(active_), sink_),
          systemKeys_(injector_) {}

    // `beforeShow` sees the initialised window just before it is shown.
    int Run(const std::function<void(MainWindow&)>& beforeShow) {
        MainWindowHooks hooks;
        hooks.createPage = [this](int index, QWidget* parent) { return CreatePage(index, parent); };
        hooks.registerHotKey = [this](int id) {
            // Told once for both keys: nothing on this desktop can deliver them.
            if (!hotKeys_.unavailable()) return hotKeys_.Register(id);
            if (!toldHotKeysUnavailable_) sink_.Notify(GlobalHotKeys::kUnavailableText);
            toldHotKeysUnavailable_ = true;
            return true;
        };
        hooks.loadDatabase = [this] { model::LoadKeyDatabase(db_.workingDirectory, db_, sink_); };
        hooks.saveDatabase = [this] {
            const std::string& dir = db_.workingDirectory;
            model::SaveKeyDatabase(model::DataFilePath(dir, model::kKeyDatabaseFileName),
                                   model::DataFilePath(dir, model::kRemoteDefinitionFileName), db_, sink_);
        };
        hooks.releaseSystemKeyMode = [this] { ReleaseSystemKeyMode(); };
        hooks.minimizeToTray = [this] { return settingsPage_ && settingsPage_->minimizeToTray(); };
        hooks.debugMode = [this] { return debugLog_.enabled(); };
        hooks.closeDebugLog = [this] { debugLog_.Close(); };
        hooks.stopCapture = [this] { StopCapture(); };
        hooks.repeatDelayElapsed = [this] {
            if (engine_) engine_->OnRepeatDelayElapsed();
        };

        window_ = std::make_unique<MainWindow>(db_, sink_, capture_.blink, std::move(hooks));
        sink_.SetParentWidget(window_.get());
        dispatcher_ = std::make_unique<actions::Dispatcher>(db_, *window_, sink_, injector_, windows_,
                                                            launcher_, port_);
        engine_ = std::make_unique<capture::CaptureEngine>(capture_, db_, active_, debugLog_, sink_, *window_,
                                                           *dispatcher_);
        engine_->SetListeners({nullptr, nullptr, [window = window_.get()](const std::string& text) {
                                   window->ShowReceiverStatus(text);
                               }});
        QObject::connect(&hotKeys_, &GlobalHotKeys::pressed, window_.get(), &MainWindow::OnHotKey);
        QObject::connect(window_.get(), &MainWindow::finished, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);

        window_->Initialise();
        // The stored group hot keys are known once the Settings page has read the settings file.
        // Bound once the event loop runs: a notice about them then comes over the shown window
        // instead of holding up the start (and a replay waiting for it).
        if (settingsPage_) {
            QTimer::singleShot(0, window_.get(), [this] {
                const model::Settings& settings = settingsPage_->settings();
                ApplyGroupHotKeys(hotKeys_, settings.nextGroupHotKey, settings.previousGroupHotKey, sink_,
                                  true);
                ShowGroupHotKeysOnAbout(settings.nextGroupHotKey, settings.previousGroupHotKey);
            });
            settingsPage_->SetGroupHotKeysChanged(
                [this](const std::string& next, const std::string& previous) {
                    ApplyGroupHotKeys(hotKeys_, next, previous, sink_, false);
                    ShowGroupHotKeysOnAbout(next, previous);
                });
        }
        // A named pipe stays a live source for the whole run, whoever writes into it next.
        if (replayPending_) engine_->StartReplay(*input_.replay, input_.replayRealtime, true);
        if (beforeShow) beforeShow(*window_);
        window_->show();
        const int code = QApplication::exec();
        StopCapture();
        window_.reset();  // closes the port, deletes the pages
        return code;
    }

    void PrintMessages(std::vector<model::MessageAnswer> replies) {
        sink_.SetPresenter([replies = std::move(replies)](
                               const std::string& text, model::MessageButtons buttons,
                               model::MessageIcon) mutable { return PrintMessage(text, buttons, replies); });
    }

  private:
    void ShowGroupHotKeysOnAbout(const std::string& next, const std::string& previous) {
        if (auto* about = qobject_cast<AboutPage*>(window_->page(MainWindow::kAboutPage)))
            about->ShowGroupHotKeys(next, previous);
    }

    Page* CreatePage(int index, QWidget* parent) {
        switch (index) {
            case MainWindow::kEntriesPage:
                entries_ = new EntriesPage(
                    db_, sink_, [this] { ReleaseSystemKeyMode(); }, TargetWindowDialog::SystemWindowPicker(),
                    parent);
                // The finder picks only X windows: on Wayland the open windows are offered as a list.
                if (WaylandSession()) {
                    entries_->targetWindowDialog()->SetWindowLister(
                        [this] { return windows_.TopLevelWindows(); });
                }
                return entries_;
            case MainWindow::kParallelPortPage:
                return new ParallelPortPage(db_, sink_, port_, parent);
            case MainWindow::kKeysPage: {
                auto* keys = new KeysPage(db_, sink_, capture_, parent);
                keys->SetActiveValues(&active_);
                return keys;
            }
            case MainWindow::kSettingsPage:
                // Made after the Entries page, whose finder dialog its title/class switch drives; it
                // reads the settings file as it is made, and the read ends by starting capture.
                settingsPage_ = new SettingsPage(
                    db_, active_, sink_, SettingsHooks(), port_, systemKeys_,
                    [this](bool readOnly) {
                        if (entries_) entries_->SetReadOnlyStrings(readOnly);
                    },
                    parent);
                ChooseKeySender(settingsPage_->settings().keySender);
                QObject::connect(settingsPage_, &SettingsPage::keySenderChosen, settingsPage_,
                                 [this](const std::string& setting) { ChooseKeySender(setting); });
                return settingsPage_;
            default:
                return nullptr;  // the window's About page
        }
    }

    model::SettingsHooks SettingsHooks() {
        model::SettingsHooks hooks;
        hooks.startCapture = [this](const model::CapturePort& port) { StartCapture(port); };
        hooks.activeCapture = [this] {
            return model::CapturePort{capture_.activePortName, capture_.activeSignalMask.load(),
                                      capture_.activeReceiverDevice};
        };
        hooks.debugMode = [this] { return debugLog_.enabled(); };
        hooks.enableDebugMode = [this](const std::string& path) { return debugLog_.Open(path); };
        return hooks;
    }

    void ChooseKeySender(const std::string& setting) {
        injector_.Choose(actions::ChooseKeySender(setting, WaylandSession()));
    }

    void ReleaseSystemKeyMode() {
        if (settingsPage_) settingsPage_->ReleaseSystemKeyMode();
    }

    void StartCapture(const model::CapturePort& port) {
        capture_.activePortName = port.activePortName;
        capture_.activeSignalMask.store(port.activeSignalMask);
        capture_.activeReceiverDevice = port.receiverDevice;
        // A replay waits for the key database load: unlike a person at a remote, it would
        // otherwise race it.
        if (input_.replay) {
            replayPending_ = true;
            return;
        }
        // --device overrides the chosen receiver for this run.
        if (input_.device)
            engine_->SetDevicePath(*input_.device);
        else if (!port.receiverDevice.empty())
            engine_->SetDevicePath(port.receiverDevice);
        engine_->OpenPort(capture_.activePortName);
    }

    // Boxes first: a worker waiting for an answer must not hold up the join.
    void StopCapture() {
        sink_.Shutdown();
        if (!engine_) return;
        engine_->StopCapture();
        engine_->Join();
    }

    InputChoice input_;
    bool replayPending_ = false;
    QtMessageSink sink_;
    model::KeyDatabase db_;
    model::ActiveValues active_;
    capture::CaptureState capture_;
    capture::DebugLog debugLog_;
    platform::X11Connection x11_;
    actions::XTestKeystrokeInjector xtest_;
    actions::SwitchingKeystrokeInjector injector_;
    platform::X11WindowSystem x11Windows_;
    platform::CombinedWindowSystem windows_;
    bool toldHotKeysUnavailable_ = false;
    platform::DesktopLauncher launcher_;
    actions::ParallelPort port_;
    actions::SystemKeyMode systemKeys_;
    GlobalHotKeys hotKeys_;
    EntriesPage* entries_ = nullptr;        // owned by the window
    SettingsPage* settingsPage_ = nullptr;  // owned by the window
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<actions::Dispatcher> dispatcher_;
    std::unique_ptr<capture::CaptureEngine> engine_;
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
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) std::printf("rss %s\n", line.substr(6).c_str());
        }
        std::fflush(stdout);
        QTimer::singleShot(screenshotDelayMs_, window_, [this] {
            if (!screenshot_.isEmpty()) SaveScreenshots();
            window_->ExitFromTray();
        });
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
    app::CommandLine args(argc, argv);
    // Input paths are meant from where the program was started, not from --dir.
    InputChoice input{app::AbsoluteInputPath(args.Value("--device")),
                      app::AbsoluteInputPath(args.Value("--replay")), args.Has("--replay-realtime")};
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

    ChooseQtPlatform();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zembrix"));
    QApplication::setQuitOnLastWindowClosed(false);  // hidden in the tray is still running
    UseSystemSansFont();

    DesktopCore core(std::move(input));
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
