#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/database_group_control.h"
#include "actions/dispatcher.h"
#include "actions/group_follower.h"
#include "actions/key_sender_choice.h"
#include "actions/keystroke_injector.h"
#include "actions/lircd_server.h"
#include "actions/mqtt_bridge.h"
#include "actions/parallel_port.h"
#include "actions/status_panel.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "capture/dispatch_gate.h"
#include "capture/press_observer.h"
#include "capture/window_timers.h"
#include "model/active_values.h"
#include "model/entry_triggers.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "model/network_receivers.h"
#include "model/settings.h"
#include "platform/combined_window_system.h"
#include "platform/focus_tracker.h"
#include "platform/global_shortcuts.h"
#include "platform/lazy_window_system.h"
#include "platform/process_launcher.h"
#include "platform/window_system.h"
#include "platform/x11_connection.h"
#include "platform/x11_window_system.h"
#include "runtime/command_line.h"
#include "runtime/input_choice.h"
#include "runtime/mqtt_setup.h"

namespace zembrix::runtime {

// Told of the Group in force whenever it changes (chosen in the window, by a hot key, by name from
// another thread, or moved by a removed Group), on the thread that changed it, with no lock held.
class GroupObserver {
  public:
    virtual ~GroupObserver() = default;
    // `name` is empty when the database has no Group.
    virtual void OnGroupInForce(int group, const std::string& name) = 0;
};

// The line that says which receiver listens ("/dev/lirc0 - eHome (mceusb)", "COM1 (DCD)",
// "Replay: /tmp/capture.txt"), or "No receiver: choose one on the Settings page" with the reason.
struct ReceiverInUse {
    std::string line;
    std::string detail;  // why there is none: the open failure as the message box would say it
    bool listening = false;
};
constexpr const char* kNoReceiverLine = "No receiver: choose one on the Settings page";

// What the shell hands the runtime: where messages go, how programs are started, and the desktop's
// own lookup of native Wayland windows where it needs one the runtime cannot make without Qt
// (KWin's, over D-Bus). Each must outlive the runtime.
struct RuntimeBackEnds {
    model::MessageSink& messages;
    platform::ProcessLauncher& launcher;
    // Asked (once, on first use) for the native window lookup on a Wayland session; nullptr, or an
    // empty function, leaves it to the wlroots foreign-toplevel lookup.
    std::function<std::unique_ptr<platform::WindowSystem>()> nativeWindows;
    // A receiver's state ("Receiver disconnected: /dev/ttyUSB0"), on the capture thread.
    std::function<void(const std::string&)> receiverStatus;
    // Which receiver listens, on the shell's thread whenever the input is opened (see
    // ReceiverInUse). With it, a first start (no settings file yet) whose default port cannot be
    // opened tells the shell so here instead of in a message box.
    std::function<void(const ReceiverInUse&)> receiverInUse = {};
    // A notice that must not hold anything up (the window's status line). With it, a notice told
    // once per data folder (see TellOnce) comes as a message box only the first time, then here.
    std::function<void(const std::string&)> notice = {};
    // Asked (once, when the focus is first followed) for the desktop's own focus tracker where the
    // runtime cannot make it without Qt (KWin's, GNOME Shell's); nullptr, or an empty function,
    // leaves it to X11's or the wlroots one.
    std::function<std::unique_ptr<platform::FocusTracker>()> nativeFocus = {};
    // A service's condition ("MQTT: connected to ...", "MQTT: cannot connect to ..."), on the
    // service's own thread: it must not block.
    std::function<void(const std::string&)> serviceStatus = {};
    // Every change of the Group in force (a window rule, the hand's choice, a broker), on the thread
    // that made it: it must not block.
    std::function<void(const actions::GroupInForce&)> groupInForce = {};
    // How a Group chosen from outside (a broker) is made the hand's choice: the window moves its
    // Group list there. Without it the runtime sets it on the database directly.
    std::function<void(int group)> chooseGroup = {};
    // The input ended (a replay read whole or failed, a receiver given up on), on the capture
    // thread: whoever waits for it wakes here instead of looking from time to time.
    std::function<void()> inputEnded = {};
    // The group hot keys where the desktop grants them to a program without a window (GNOME
    // Shell's, through Zembrix's extension); the window grabs its own.
    std::function<std::unique_ptr<platform::GlobalShortcuts>()> groupHotKeys = {};
    // Every press event of every receiver, the local one's and the network's (the window's lamp and
    // status line), on the recognition thread after the Entries: it must not block.
    std::function<void(const capture::PressEvent&)> pressEvent = {};
    // What Runtime::networkReceivers() says has changed (a message came, the list changed), on the
    // broker's thread as often as messages come: it must not block, and the shell decides how often
    // to look.
    std::function<void()> networkReceiversChanged = {};
};

// What the command line chose for the services beside capture: --lircd-socket and --lircd-listen
// (read from `args`), --mqtt and --mqtt-node. They win over the settings for this run.
struct ServiceArguments {
    CommandLine args{std::vector<std::string>{}};
    MqttArguments mqtt;
};

// The broker, node and password file the MQTT bridge was started with, and which came from the
// command line rather than the settings.
struct MqttInForce {
    actions::MqttRequest request;
    bool addressFromCommandLine = false;
    bool nodeFromCommandLine = false;
};

// The program without its face: the key database, the settings (read once), the capture engine
// with its hand-over to recognition, the dispatcher, and the back-ends it sends through (the key
// sender of KEY_SENDER, the X11 and native window lookups, the parallel port, the programs it
// starts). The window and the headless runner are shells around one Runtime: each gives it a
// message sink, a status panel and the two timers, and shows what it reports.
//
// Threads: made, started, stopped and destroyed on the shell's thread; capture and recognition run
// on the engine's threads; the calls documented "any thread" may come from anywhere.
class Runtime {
  public:
    Runtime(std::string dataFolder, InputChoice input, RuntimeBackEnds backEnds,
            ServiceArguments services = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The status panel and the timers of the shell (the window is both); before the first step of
    // Start. The panel hears each dispatched key, the timers are started from worker threads.
    void Attach(actions::StatusPanel& status, capture::WindowTimers& timers);

    // Start in three steps; the window takes them at its own moments, Start() in a row.
    // 1. Reads the settings file (once), chooses the key sender, restores the parallel port's
    //    access and the system-key tick, and opens the input (a replay waits for step 3).
    void ReadSettings();
    // 2. Loads the key database and the remote definitions (their messages go to the sink).
    void LoadFiles();
    // 3. Starts the replay that step 1 put off (unlike a person at a remote, it would otherwise
    //    race the load). True when there was none or it started.
    bool StartReplay();
    // All three; false when the input could not be opened (the reason is already told).
    bool Start();
    // Ends capture and recognition and waits for both threads, then stops the services (the focus
    // tracker, the broker, the LIRC socket), so that every press recognised reaches them first.
    // Boxes a worker may wait on must be closed first (the window shuts its sink down before).
    void Stop();

    // --- The services that hear presses and the Group in force; every shell gets the same. ---
    // Serves LIRC programs as the command line and the settings ask, and connects to the broker
    // they name; before the replay starts, so that no press of a run is missed. The reason when
    // LIRC programs were asked for and cannot be served (empty otherwise).
    std::string StartServices();
    // The Settings page's LIRC switch: serves as the settings `now` ask, or stops. The reason when
    // asked and it cannot (empty otherwise).
    std::string ServeLircd(bool on, const model::Settings& now);
    // The broker as the saved settings `now` name; the command line's choice no longer holds.
    void RestartMqtt(const model::Settings& now);
    MqttInForce mqttInForce() const;
    // Follows the window in front for the Groups' window rules (GroupWindows.txt, loaded with the
    // files). With `onlyWithRules`, nothing is followed while there is no rule. False when this
    // desktop does not say which window is in front (platform::kFocusNotTrackedText says so).
    bool FollowFocus(bool onlyWithRules);
    // The Groups' window rules as loaded, for the Entries page to edit; SaveGroupWindows writes them
    // and puts them in force.
    model::LoadedGroupWindowRules& groupWindows() { return groupWindows_; }
    bool SaveGroupWindows();
    // The Groups were added, removed or reloaded: the Group in force is looked for again.
    void GroupsChanged();
    actions::GroupInForce groupInForce() const { return follower_.Current(); }
    // The receivers on the network to listen to (NetworkReceivers.txt as edited), with those of
    // --mqtt-receiver for this run; any time.
    void SetNetworkReceivers(const std::vector<model::NetworkReceiver>& receivers);
    // Each network receiver's name, topic, counts and last message time, as the broker's thread
    // saw them last (empty while no broker is connected to); any thread.
    std::vector<actions::NetworkReceiverStatus> networkReceivers() const { return mqtt_.networkReceivers(); }
    // Asks the hot-key back-end (RuntimeBackEnds::groupHotKeys) for the stored group hot keys (the
    // defaults where none or an unreadable one is stored); each press chooses the next or previous
    // Group by hand. A refusal is told through `report`.
    void GrabGroupHotKeys(const std::function<void(const std::string&)>& report);
    actions::LircdServer& lircd() { return lircd_; }
    actions::MqttBridge& mqtt() { return mqtt_; }

    // Extra consumers of recognised presses besides the runtime's own services: they hear every
    // processed duration and every recognised key, dispatched or held back by the repeat lock, on
    // the recognition thread (see capture/press_observer.h). Added before Start; each must outlive
    // the runtime.
    void AddPressObserver(capture::PressObserver& observer);
    // Consumers of the press events of the local receiver (press, repeat, release and the gestures;
    // see capture/press_tracker.h), on the recognition thread after the Entries. Added before
    // Start; each must outlive the runtime.
    void AddPressEventObserver(capture::PressEventObserver& observer);
    // Extra consumers of the Group in force; added before Start, kept for the runtime's life.
    void AddGroupObserver(GroupObserver& observer);
    // Any thread: makes the Group named `name` active; false when no Group has that name.
    bool SetActiveGroupByName(const std::string& name);

    // `text` as a message box the first time `key` is told in this data folder, later as a notice
    // only (a box every time without a notice back-end).
    void TellOnce(const std::string& key, const std::string& text);

    // Connects the desktop's native window lookup now rather than at its first use (the window does
    // so once it is shown); nothing on an X11 session.
    void ConnectWindowLookup();

    // KEY_SENDER as chosen now (the Settings page applies a change at once).
    void ChooseKeySender(const std::string& setting);
    // The tick of the repeat-delay timer, on the shell's thread: releases the repeat lock.
    void OnRepeatDelayElapsed();

    // The input opened (or the replay started) and capture runs.
    bool inputStarted() const { return inputStarted_; }
    // Replay: read whole and taken by recognition; ended on a read error.
    bool ReplayDrained() const { return engine_ && engine_->ReplayDrained(); }
    bool replayFailed() const { return engine_ && engine_->replayFailed(); }
    bool replaying() const { return input_.replay.has_value(); }

    // The hooks the settings reader and saver reach capture and the debug log through.
    model::SettingsHooks settingsHooks();

    model::KeyDatabase& db() { return db_; }
    // When each Entry runs (EntryTriggers.txt), read by LoadFiles; the window thread changes it.
    model::EntryTriggers& entryTriggers() { return entryTriggers_; }
    // Writes EntryTriggers.txt; false (told to the sink) when it could not.
    bool SaveEntryTriggers();
    model::ActiveValues& active() { return active_; }
    capture::CaptureState& capture() { return capture_; }
    capture::DebugLog& debugLog() { return debugLog_; }
    // As read by ReadSettings (with the defaults before it).
    const model::Settings& settings() const { return settings_; }
    actions::ParallelPort& parallelPort() { return port_; }
    actions::SystemKeyMode& systemKeys() { return systemKeys_; }
    platform::WindowSystem& windows() { return windows_; }
    // After Attach.
    capture::CaptureEngine& engine() { return *engine_; }

  private:
    // Hands the press events to RuntimeBackEnds::pressEvent.
    class PressEventHook : public capture::PressEventObserver {
      public:
        explicit PressEventHook(std::function<void(const capture::PressEvent&)> hook)
            : hook_(std::move(hook)) {}
        void OnPressEvent(const capture::PressEvent& event) override { hook_(event); }

      private:
        std::function<void(const capture::PressEvent&)> hook_;
    };

    // Opens the input the settings chose, unless a replay is to run instead.
    void OpenInput(const model::CapturePort& port);
    void TellReceiverInUse(ReceiverInUse inUse);
    void OnGroupInForce(int group, const std::string& name);
    // X11 windows, and on Wayland the native ones through the desktop's lookup, made lazily.
    platform::CombinedWindowSystem MakeWindows();
    void LoadGroupWindows();
    void OnFollowerChange(const actions::GroupInForce& inForce);
    void ReportService(const std::string& text);
    void RestartMqttWith(const MqttArguments& arguments);
    void ChooseGroupFromOutside(int group);

    std::string dataFolder_;
    InputChoice input_;
    RuntimeBackEnds backEnds_;
    model::MessageSink& sink_;
    model::KeyDatabase db_;
    model::ActiveValues active_;
    capture::CaptureState capture_;
    capture::DebugLog debugLog_;
    model::Settings settings_;

    platform::X11Connection x11_;
    actions::XTestKeystrokeInjector xtest_;
    actions::SwitchingKeystrokeInjector injector_;
    platform::X11WindowSystem x11Windows_;
    platform::LazyWindowSystem* nativeWindows_ = nullptr;  // owned by windows_; null on X11
    platform::CombinedWindowSystem windows_;
    actions::ParallelPort port_;
    actions::SystemKeyMode systemKeys_;

    // The services hear recognition, so they are made before the engine and outlive it.
    ServiceArguments services_;
    actions::LircdServer lircd_;
    actions::DatabaseGroupControl groupControl_;
    actions::MqttBridge mqtt_;
    MqttInForce mqttInForce_;
    model::LoadedGroupWindowRules groupWindows_;
    actions::GroupFollower follower_;
    std::unique_ptr<platform::FocusTracker> focus_;
    std::unique_ptr<platform::GlobalShortcuts> hotKeys_;  // chooses through the follower

    std::unique_ptr<actions::Dispatcher> dispatcher_;
    std::unique_ptr<capture::DispatchGate> dispatchGate_;
    std::unique_ptr<capture::CaptureEngine> engine_;
    bool replayPending_ = false;
    bool inputStarted_ = false;
    bool firstStart_ = false;  // no settings file when they were read

    std::vector<capture::PressObserver*> pressObservers_;            // handed to recognition at Attach
    std::vector<capture::PressEventObserver*> pressEventObservers_;  // handed to the engine at Attach
    std::unique_ptr<PressEventHook> pressEventHook_;                 // with RuntimeBackEnds::pressEvent
    model::EntryTriggers entryTriggers_;
    std::mutex observersMutex_;
    std::vector<GroupObserver*> groupObservers_;
};

}  // namespace zembrix::runtime
