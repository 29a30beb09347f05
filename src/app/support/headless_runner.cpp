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
#include "actions/group_follower.h"
#include "actions/key_sender_choice.h"
#include "actions/lircd_server.h"
#include "actions/mqtt_bridge.h"
#include "model/group_window_rules.h"
#include "model/key_database_file.h"
#include "platform/focus_tracker_choice.h"
#include "platform/process_launcher.h"
#include "runtime/input_choice.h"
#include "runtime/lircd_choice.h"
#include "runtime/mqtt_setup.h"
#include "runtime/runtime.h"
#include "thread_window_timers.h"

namespace zembrix::app {
namespace {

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

int RunBlocked(const runtime::InputChoice& input, const runtime::CommandLine& args,
               const runtime::MqttArguments& mqttArguments, const sigset_t& stopSignals);

}  // namespace

std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path) {
    return runtime::AbsoluteInputPath(path);
}

int RunHeadless(const runtime::CommandLine& args) {
    if (args.MissingValue("--replay")) {
        std::fprintf(stderr, "zembrix: --replay needs a file\n");
        return 1;
    }
    if (args.MissingValue("--device")) {
        std::fprintf(stderr, "%s\n", kDeviceNeedsPathMessage);
        return 1;
    }
    if (args.Has("--replay") && args.Has("--device")) {
        std::fprintf(stderr, "%s\n", kReplayWithDeviceMessage);
        return 2;
    }
    if (const std::string error = runtime::ChooseLircd(args, {}, nullptr).error; !error.empty()) {
        std::fprintf(stderr, "zembrix: %s\n", error.c_str());
        return 1;
    }
    const std::optional<runtime::MqttArguments> mqttArguments = runtime::ReadMqttArguments(args);
    if (!mqttArguments) return 1;
    // Whoever reads the status lines may go away; a write to it must fail, not end the runner.
    std::signal(SIGPIPE, SIG_IGN);
    // Input paths are meant from where the program was started, not from --dir.
    const runtime::InputChoice input{AbsoluteInputPath(args.Value("--device")),
                                     AbsoluteInputPath(args.Value("--replay")),
                                     args.Has("--replay-realtime")};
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

void PrintStatus(const std::string& text) { std::fprintf(stderr, "zembrix: %s\n", text.c_str()); }

// The whole program without a window: the runtime with console back-ends. Message boxes are lines
// on stderr, the status panel one line per dispatched button on stdout.
int RunBlocked(const runtime::InputChoice& input, const runtime::CommandLine& args,
               const runtime::MqttArguments& mqttArguments, const sigset_t& stopSignals) {
    actions::ConsoleMessageSink sink(stderr);
    actions::ConsoleStatusPanel panel(stdout);
    platform::DesktopLauncher launcher;
    // Stdout carries one status line per press: started programs must not write between them.
    launcher.DiscardChildOutput();

    runtime::Runtime runtime(std::filesystem::current_path().string(), input,
                             {sink, launcher, nullptr, PrintStatus});
    model::KeyDatabase& db = runtime.db();
    // Other programs hear every press too: LIRC clients and an MQTT broker. Made before capture,
    // whose recognition calls them, and stopped after it.
    actions::LircdServer lircd(db, &runtime.debugLog());
    actions::DatabaseGroupControl mqttGroups(db);
    actions::MqttBridge mqtt(
        mqttGroups, zembrix::runtime::DatabaseKeyNames(db),
        {PrintStatus, [&runtime](const std::string& text) { runtime.debugLog().Write(text); }});
    runtime.AddPressObserver(lircd);
    runtime.AddPressObserver(mqtt);

    ThreadWindowTimers timers(runtime.capture().blink);
    timers.SetRepeatDelayHandler([&runtime] { runtime.OnRepeatDelayElapsed(); });
    runtime.Attach(panel, timers);

    const auto stop = [&] {
        runtime.Stop();
        mqtt.Stop();
        timers.Stop();
        lircd.Stop();
    };
    runtime.ReadSettings();
    runtime.LoadFiles();
    std::fprintf(stderr, "zembrix: %d keys learned, %d groups\n", db.keyCount(), db.groupCount());
    // LIRC programs are served before a replay starts, so that no press of the run is missed.
    if (const std::string error = zembrix::runtime::StartLircd(
            lircd, zembrix::runtime::ChooseLircd(args, runtime.settings(), std::getenv("XDG_RUNTIME_DIR")));
        !error.empty()) {
        PrintStatus("not serving LIRC programs: " + error);
        stop();
        return 1;
    }
    zembrix::runtime::StartMqttBridge(
        mqtt, zembrix::runtime::MqttRequestFor(mqttArguments, runtime.settings()), PrintStatus);

    // Groups that follow the window in front: each change of the Group in force is a line on stderr.
    // Without a rule there is nothing to follow.
    actions::GroupFollower follower(db);
    follower.AddListener(
        [](const actions::GroupInForce& inForce) { PrintStatus(actions::DescribeGroupInForce(inForce)); });
    const model::LoadedGroupWindowRules rules = model::LoadGroupWindowRules(
        model::DataFilePath(db.workingDirectory, model::kGroupWindowsFileName), sink);
    follower.SetRules(rules.rules);
    std::unique_ptr<platform::FocusTracker> focus;
    if (!rules.rules.rules().empty()) {
        focus = platform::ConnectFocusTracker(
            actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")));
        if (!focus) PrintStatus(platform::kFocusNotTrackedText);
    }
    if (focus)
        focus->Start([&follower](const platform::FocusedWindow& window) { follower.OnFocusChanged(window); });

    // Without its input the runner could only wait for nothing: the reason is already on stderr.
    if (!runtime.StartReplay() || !runtime.inputStarted()) {
        if (focus) focus->Stop();
        stop();
        return 1;
    }
    for (;;) {
        if (WaitForStopSignal(stopSignals, 50)) break;
        if (runtime.replaying() && runtime.ReplayDrained()) break;
        if (runtime.engine().captureFailed()) break;
    }
    if (focus) focus->Stop();
    stop();
    std::fflush(stdout);
    if (runtime.engine().captureFailed()) {
        // Waiting on would only idle until killed and then report success.
        PrintStatus("capture stopped: " + runtime.engine().captureFailure());
        return 1;
    }
    return runtime.replayFailed() ? 1 : 0;
}

}  // namespace
}  // namespace zembrix::app
