#include "headless_runner.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "actions/console_message_sink.h"
#include "actions/console_status_panel.h"
#include "platform/process_launcher.h"
#include "runtime/input_choice.h"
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

int RunBlocked(const runtime::InputChoice& input, const sigset_t& stopSignals);

}  // namespace

std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path) {
    return runtime::AbsoluteInputPath(path);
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
    const int result = RunBlocked(input, stopSignals);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

namespace {

// The whole program without a window: the runtime with console back-ends. Message boxes are lines
// on stderr, the status panel one line per dispatched button on stdout.
int RunBlocked(const runtime::InputChoice& input, const sigset_t& stopSignals) {
    actions::ConsoleMessageSink sink(stderr);
    actions::ConsoleStatusPanel panel(stdout);
    platform::DesktopLauncher launcher;
    // Stdout carries one status line per press: started programs must not write between them.
    launcher.DiscardChildOutput();

    runtime::Runtime runtime(std::filesystem::current_path().string(), input,
                             {sink, launcher, nullptr, [](const std::string& text) {
                                  std::fprintf(stderr, "zembrix: %s\n", text.c_str());
                              }});
    ThreadWindowTimers timers(runtime.capture().blink);
    timers.SetRepeatDelayHandler([&runtime] { runtime.OnRepeatDelayElapsed(); });
    runtime.Attach(panel, timers);

    runtime.ReadSettings();
    runtime.LoadFiles();
    std::fprintf(stderr, "zembrix: %d keys learned, %d groups\n", runtime.db().keyCount(),
                 runtime.db().groupCount());
    // Without its input the runner could only wait for nothing: the reason is already on stderr.
    if (!runtime.StartReplay() || !runtime.inputStarted()) {
        runtime.Stop();
        timers.Stop();
        return 1;
    }
    for (;;) {
        if (WaitForStopSignal(stopSignals, 50)) break;
        if (runtime.replaying() && runtime.ReplayDrained()) break;
    }
    runtime.Stop();
    timers.Stop();
    std::fflush(stdout);
    return runtime.replayFailed() ? 1 : 0;
}

}  // namespace
}  // namespace zembrix::app
