#include "headless_runner.h"

#include <pthread.h>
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
#include "actions/group_follower.h"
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

// Raised by capture when its input ends; waited for with the stop signals, so the runner sleeps
// until something happens.
constexpr int kInputEndedSignal = SIGUSR1;

// SIGINT, SIGTERM and the input's end are blocked in every thread and taken here, so the threads
// stop cleanly.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, kInputEndedSignal);
    return signals;
}

bool InputDone(runtime::Runtime& runtime) {
    return (runtime.replaying() && runtime.ReplayDrained()) || runtime.engine().captureFailed();
}

// Until Ctrl+C or SIGTERM, or the input has ended (a replay taken whole by recognition, a receiver
// given up on). Recognition takes the last of a replay a moment after its end is read: that short
// wait is the only one with a timeout.
void WaitUntilDone(runtime::Runtime& runtime, const sigset_t& signals) {
    for (;;) {
        if (InputDone(runtime)) return;
        siginfo_t info{};
        const bool ending = runtime.replaying() && runtime.engine().replayFinished();
        if (!ending) {
            if (sigwaitinfo(&signals, &info) < 0 && errno == EINTR) continue;
        } else {
            const timespec tick{0, 5'000'000L};
            if (sigtimedwait(&signals, &info, &tick) < 0) continue;
        }
        if (info.si_signo == SIGINT || info.si_signo == SIGTERM) return;
    }
}

int RunBlocked(const runtime::InputChoice& input, const runtime::CommandLine& args,
               const runtime::MqttArguments& mqttArguments, const sigset_t& stopSignals, pthread_t waiter,
               const HeadlessDesktop& desktop);

}  // namespace

std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path) {
    return runtime::AbsoluteInputPath(path);
}

int RunHeadless(const runtime::CommandLine& args) { return RunHeadless(args, {}); }

int RunHeadless(const runtime::CommandLine& args, const HeadlessDesktop& desktop) {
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
    const int result = RunBlocked(input, args, *mqttArguments, stopSignals, pthread_self(), desktop);
    // An end of input told after the wait must not reach the caller once the mask is restored.
    sigset_t ended;
    sigemptyset(&ended);
    sigaddset(&ended, kInputEndedSignal);
    const timespec now{0, 0};
    while (sigtimedwait(&ended, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

namespace {

void PrintStatus(const std::string& text) { std::fprintf(stderr, "zembrix: %s\n", text.c_str()); }

// The whole program without a window: the runtime with console back-ends. Message boxes are lines
// on stderr, the status panel one line per dispatched button on stdout, and each change of the Group
// in force a line on stderr.
int RunBlocked(const runtime::InputChoice& input, const runtime::CommandLine& args,
               const runtime::MqttArguments& mqttArguments, const sigset_t& stopSignals, pthread_t waiter,
               const HeadlessDesktop& desktop) {
    actions::ConsoleMessageSink sink(stderr);
    actions::ConsoleStatusPanel panel(stdout);
    platform::DesktopLauncher launcher;
    // Stdout carries one status line per press: started programs must not write between them.
    launcher.DiscardChildOutput();

    runtime::RuntimeBackEnds backEnds{sink, launcher, desktop.nativeWindows, PrintStatus};
    backEnds.nativeFocus = desktop.focus;
    backEnds.groupHotKeys = desktop.hotKeys;
    backEnds.serviceStatus = PrintStatus;
    // The end of the input (a replay read whole, a receiver given up on) wakes the wait below.
    // To the waiting thread itself: another thread of the process may not block the signal.
    backEnds.inputEnded = [waiter] { pthread_kill(waiter, kInputEndedSignal); };
    backEnds.groupInForce = [](const actions::GroupInForce& inForce) {
        PrintStatus(actions::DescribeGroupInForce(inForce));
    };
    runtime::Runtime runtime(std::filesystem::current_path().string(), input, std::move(backEnds),
                             {args, mqttArguments});
    model::KeyDatabase& db = runtime.db();

    ThreadWindowTimers timers(runtime.capture().blink);
    timers.SetRepeatDelayHandler([&runtime] { runtime.OnRepeatDelayElapsed(); });
    runtime.Attach(panel, timers);

    const auto stop = [&] {
        runtime.Stop();
        timers.Stop();
    };
    runtime.ReadSettings();
    runtime.LoadFiles();
    std::fprintf(stderr, "zembrix: %d keys learned, %d groups\n", db.keyCount(), db.groupCount());
    // LIRC programs are served before a replay starts, so that no press of the run is missed.
    if (const std::string error = runtime.StartServices(); !error.empty()) {
        PrintStatus("not serving LIRC programs: " + error);
        stop();
        return 1;
    }
    // Groups that follow the window in front; without a rule there is nothing to follow.
    if (!runtime.FollowFocus(true)) PrintStatus(platform::kFocusNotTrackedText);
    // The group hot keys, where this desktop grants them to a program without a window (GNOME
    // Shell's extension).
    runtime.GrabGroupHotKeys(PrintStatus);

    // Without its input the runner could only wait for nothing: the reason is already on stderr.
    if (!runtime.StartReplay() || !runtime.inputStarted()) {
        stop();
        return 1;
    }
    WaitUntilDone(runtime, stopSignals);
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
