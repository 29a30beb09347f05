#include "headless_runner.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "actions/console_message_sink.h"
#include "actions/console_status_panel.h"
#include "actions/database_group_control.h"
#include "actions/dispatcher.h"
#include "actions/group_follower.h"
#include "actions/key_sender_choice.h"
#include "actions/keystroke_injector.h"
#include "actions/lircd_server.h"
#include "actions/mqtt_bridge.h"
#include "actions/parallel_port.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "lircd_choice.h"
#include "model/active_values.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/settings.h"
#include "mqtt_setup.h"
#include "platform/focus_tracker_choice.h"
#include "platform/ppdev_port.h"
#include "platform/process_launcher.h"
#include "platform/x11_connection.h"
#include "platform/x11_window_system.h"
#include "thread_window_timers.h"

namespace zembrix::app {
namespace {

// Where the durations come from: the serial port of the settings, a device given on the command
// line, or a recorded capture (file or named pipe).
struct InputChoice {
    std::optional<std::string> device;
    std::optional<std::string> replay;
    bool replayRealtime = false;
};

// SIGINT and SIGTERM are blocked in every thread and taken here, so the threads stop cleanly.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

bool WaitForStopSignal(const sigset_t& signals, int milliseconds) {
    timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    return sigtimedwait(&signals, nullptr, &timeout) > 0;
}

int RunBlocked(const InputChoice& input, const CommandLine& args, const MqttArguments& mqttArguments,
               const sigset_t& stopSignals);

// A stored active Group that names no Group (a database edited elsewhere): the first Group is
// active, as in the window.
void UseFirstGroupWhenActiveNamesNone(model::KeyDatabase& db) {
    const int active = db.activeGroup();
    if (db.groupCount() > 0 && (active < 0 || active >= db.groupCount())) db.SetActiveGroup(0);
}

}  // namespace

std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path) {
    if (!path || path->empty() || (*path)[0] == '/') return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    return error ? path : std::optional<std::string>(absolute.string());
}

int RunHeadless(const CommandLine& args) {
    if (args.MissingValue("--replay")) {
        std::fprintf(stderr, "zembrix: --replay needs a file\n");
        return 1;
    }
    if (args.MissingValue("--device")) {
        std::fprintf(stderr, "%s\n", kDeviceNeedsPathMessage);
        return 1;
    }
    if (const std::string error = ChooseLircd(args, {}, nullptr).error; !error.empty()) {
        std::fprintf(stderr, "zembrix: %s\n", error.c_str());
        return 1;
    }
    const std::optional<MqttArguments> mqttArguments = ReadMqttArguments(args);
    if (!mqttArguments) return 1;
    // Whoever reads the status lines may go away; a write to it must fail, not end the runner.
    std::signal(SIGPIPE, SIG_IGN);
    // Input paths are meant from where the program was started, not from --dir.
    const InputChoice input{AbsoluteInputPath(args.Value("--device")),
                            AbsoluteInputPath(args.Value("--replay")), args.Has("--replay-realtime")};
    if (const std::optional<std::string> dir = args.Value("--dir")) {
        if (::chdir(dir->c_str()) != 0) {
            std::fprintf(stderr, "zembrix: cannot change into %s: %s\n", dir->c_str(), std::strerror(errno));
            return 1;
        }
    }
    const sigset_t stopSignals = StopSignals();
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);
    const int result = RunBlocked(input, args, *mqttArguments, stopSignals);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

namespace {

// The whole program without a window: settings (which start capture), the key database, then
// recognition dispatching the real actions. Message boxes are lines on stderr, the status panel one
// line per dispatched button on stdout.
int RunBlocked(const InputChoice& input, const CommandLine& args, const MqttArguments& mqttArguments,
               const sigset_t& stopSignals) {
    actions::ConsoleMessageSink sink(stderr);
    actions::ConsoleStatusPanel panel(stdout);

    model::KeyDatabase db;
    db.workingDirectory = std::filesystem::current_path().string();
    model::ActiveValues active;
    capture::CaptureState state;
    capture::DebugLog debugLog;

    platform::X11Connection x11;
    actions::XTestKeystrokeInjector injector(x11);
    platform::X11WindowSystem windows(x11);
    platform::DesktopLauncher launcher;
    // Stdout carries one status line per press: started programs must not write between them.
    launcher.DiscardChildOutput();
    actions::ParallelPort port(actions::PpdevPortOpener(active), sink);
    actions::Dispatcher dispatcher(db, panel, sink, injector, windows, launcher, port, &active);

    // --- MQTT: every press also goes to the broker (made before the engine, which calls it) ---
    const auto printStatus = [](const std::string& text) {
        std::fprintf(stderr, "zembrix: %s\n", text.c_str());
    };
    actions::DatabaseGroupControl mqttGroups(db);
    actions::MqttBridge mqtt(mqttGroups, DatabaseKeyNames(db),
                             {printStatus, [&debugLog](const std::string& text) { debugLog.Write(text); }});
    // ---

    ThreadWindowTimers timers(state.blink);
    // LIRC programs: made before the engine so that it outlives recognition's calls.
    actions::LircdServer lircd(db, &debugLog);
    capture::CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    engine.recognizer().AddPressObserver(lircd);
    engine.recognizer().AddPressObserver(mqtt);  // MQTT
    timers.SetRepeatDelayHandler([&engine] { engine.OnRepeatDelayElapsed(); });
    engine.SetListeners({nullptr, nullptr, [](const std::string& text) {
                             std::fprintf(stderr, "zembrix: %s\n", text.c_str());
                         }});

    // A replay waits for the keys: unlike a person at a remote, it would otherwise race the load.
    bool replayRequested = false;
    bool inputOpened = false;
    model::SettingsHooks hooks;
    hooks.startCapture = [&](const model::CapturePort& capturePort) {
        state.activePortName = capturePort.activePortName;
        state.activeSignalMask.store(capturePort.activeSignalMask);
        state.activeReceiverDevice = capturePort.receiverDevice;
        if (input.replay) {
            replayRequested = true;
            return;
        }
        // --device overrides the chosen receiver for this run.
        if (input.device)
            engine.SetDevicePath(*input.device);
        else if (!capturePort.receiverDevice.empty())
            engine.SetDevicePath(capturePort.receiverDevice);
        inputOpened = engine.OpenPort(state.activePortName);
    };
    hooks.activeCapture = [&] {
        return model::CapturePort{state.activePortName, state.activeSignalMask.load(),
                                  state.activeReceiverDevice};
    };
    hooks.debugMode = [&] { return debugLog.enabled(); };
    hooks.enableDebugMode = [&](const std::string& path) { return debugLog.Open(path); };

    model::Settings settings = model::DefaultSettings(active);
    model::ReadSettings(model::DataFilePath(db.workingDirectory, model::kSettingsFileName), settings, active,
                        sink, hooks);
    port.SetAccessEnabled(settings.parallelPortAccessEnabled == 1);
    model::LoadKeyDatabase(db.workingDirectory, db, sink);
    UseFirstGroupWhenActiveNamesNone(db);
    std::fprintf(stderr, "zembrix: %d keys learned, %d groups\n", db.keyCount(), db.groupCount());
    // LIRC programs are served before capture starts, so that no press of the run is missed.
    if (const std::string error =
            StartLircd(lircd, ChooseLircd(args, settings, std::getenv("XDG_RUNTIME_DIR")));
        !error.empty()) {
        std::fprintf(stderr, "zembrix: not serving LIRC programs: %s\n", error.c_str());
        engine.StopCapture();
        engine.Join();
        timers.Stop();
        return 1;
    }

    // Groups that follow the window in front: each change of the Group in force is a line on stderr.
    // Without a rule there is nothing to follow.
    actions::GroupFollower follower(db);
    follower.AddListener([](const actions::GroupInForce& inForce) {
        std::fprintf(stderr, "zembrix: %s\n", actions::DescribeGroupInForce(inForce).c_str());
    });
    const model::LoadedGroupWindowRules rules = model::LoadGroupWindowRules(
        model::DataFilePath(db.workingDirectory, model::kGroupWindowsFileName), sink);
    follower.SetRules(rules.rules);
    std::unique_ptr<platform::FocusTracker> focus;
    if (!rules.rules.rules().empty()) {
        focus = platform::ConnectFocusTracker(
            actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")));
        if (!focus) std::fprintf(stderr, "zembrix: %s\n", platform::kFocusNotTrackedText);
    }
    if (focus)
        focus->Start([&follower](const platform::FocusedWindow& window) { follower.OnFocusChanged(window); });
    StartMqttBridge(mqtt, MqttRequestFor(mqttArguments, settings), printStatus);  // MQTT

    // Without its input the runner could only wait for nothing: the reason is already on stderr.
    const bool started =
        replayRequested ? engine.StartReplay(*input.replay, input.replayRealtime) : inputOpened;
    if (!started) {
        if (focus) focus->Stop();
        engine.StopCapture();
        engine.Join();
        timers.Stop();
        return 1;
    }
    for (;;) {
        if (WaitForStopSignal(stopSignals, 50)) break;
        if (input.replay && engine.ReplayDrained()) break;
        if (engine.captureFailed()) break;
    }
    if (focus) focus->Stop();
    engine.StopCapture();
    engine.Join();
    mqtt.Stop();  // MQTT: after the last press
    timers.Stop();
    lircd.Stop();
    std::fflush(stdout);
    if (engine.captureFailed()) {
        // Waiting on would only idle until killed and then report success.
        std::fprintf(stderr, "zembrix: capture stopped: %s\n", engine.captureFailure().c_str());
        return 1;
    }
    return engine.replayFailed() ? 1 : 0;
}

}  // namespace
}  // namespace zembrix::app
