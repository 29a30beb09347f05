// Latency from the hand-over of the last duration of a code to the KeyPress arriving at an X
// client: recognition thread, dispatch, XTest, the X server and the client's event queue. Runs on
// an X server of its own (Xvfb) when it can start one, else on $DISPLAY.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/dispatcher.h"
#include "app/support/thread_window_timers.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "platform/modem_line.h"
#include "platform/x11_connection.h"
#include "platform/x11_window_system.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

// The current environment is passed to the spawned Xvfb.
extern char** environ;

namespace zembrix {
namespace {

using Clock = std::chrono::steady_clock;

// The one learned key "Play" is this code, so handing over these three durations should trigger
// its action.
const std::vector<uint32_t> kSamples = {9000, 4500, 560};

// Runs Xvfb with -displayfd 3. The server writes its display number and a newline there, and the
// constructor reads that line. name_ stays empty if spawning, polling or reading fails.
class XvfbServer {
  public:
    XvfbServer() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on fd 3 does not inherit O_CLOEXEC, so it survives into Xvfb while the
        // original pipe ends close on exec.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"),
                        const_cast<char*>("3"),    const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"),  nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, read returns 0 once the server exits, which ends the
        // loop.
        close(fds[1]);
        // Kept open while the server runs: it fails when it cannot write the whole line.
        numberPipe_ = fds[0];
        std::string number;
        pollfd wait{numberPipe_, POLLIN, 0};
        char c = 0;
        // The loop reads one byte at a time, waiting up to 10 s for each, until a newline, EOF or
        // a timeout.
        while (pid_ > 0 && number.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0 &&
               read(numberPipe_, &c, 1) == 1) {
            number += c;
        }
        // Example: "1\n" becomes ":1".
        if (!number.empty() && number.back() == '\n') name_ = ":" + number.substr(0, number.size() - 1);
    }
    ~XvfbServer() {
        if (pid_ > 0) {
            // The server is stopped, then waited for so it is reaped.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (numberPipe_ >= 0) close(numberPipe_);
    }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    int numberPipe_ = -1;
    std::string name_;
};

// No serial line: the benchmark hands durations over itself.
class IdleLine : public platform::ModemLine {
  public:
    bool SetMask(uint32_t) override { return false; }
    WaitResult WaitForChange() override { return WaitResult::kFailed; }
};

class NullPanel : public actions::StatusPanel {
  public:
    void ShowRecognition(const actions::StatusTexts&) override {}
    void SetStatusColour(uint32_t) override {}
};

// The event client client_ is a separate connection from connection_, which the injector and the
// window system share. Members are built in declaration order, so connection_ precedes injector_
// and windows_, and state_ precedes timers_ and the engine.
class LatencyRig {
  public:
    explicit LatencyRig(const std::string& displayName)
        : connection_(displayName.c_str()), injector_(connection_), windows_(connection_) {
        client_ = XOpenDisplay(displayName.c_str());
        if (!client_) return;
        window_ = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(client_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(client_, window_);
        XEvent event;
        // Focus is set only after MapNotify, because X rejects focus on a window that is not yet
        // viewable.
        do XNextEvent(client_, &event);
        while (event.type != MapNotify);
        XSetInputFocus(client_, window_, RevertToParent, CurrentTime);
        // XSync makes the focus take effect before the engine can inject keys.
        XSync(client_, False);

        database_.AppendKey("Play", kSamples);
        database_.AddGroup("Bench");
        database_.EditSlot(0, 0, [](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.groupName = "Bench";
            slot.entryName = "Type A";
            slot.actionKind = model::kTopWindow;
            // Slot (0, 0) sends the key code 0x41, which the client window receives as KeyPress
            // and KeyRelease.
            slot.keyCodes = {0x41, 0, 0, 0, 0};
        });
        engine_ = std::make_unique<capture::CaptureEngine>(state_, database_, active_, debugLog_, messages_,
                                                           timers_, dispatcher_);
        engine_->StartCapture(std::make_unique<IdleLine>());
        state_.AppendEdge(1);  // the first edge only starts the timing
    }
    ~LatencyRig() {
        if (engine_) {
            // The engine thread is stopped and joined before the timers and the client display are
            // torn down.
            engine_->StopCapture();
            engine_->Join();
        }
        timers_.Stop();
        if (client_) XCloseDisplay(client_);
    }
    bool ready() const { return client_ != nullptr; }

    // One press: the seconds from the last duration's hand-over to the KeyPress at the client.
    double PressOnce() {
        // Every sample but the last is handed over before timing starts, so only the last
        // hand-over and what follows it is measured.
        for (size_t i = 0; i + 1 < kSamples.size(); ++i) state_.AppendEdge(kSamples[i]);
        Clock::time_point start = Clock::now();
        state_.AppendEdge(kSamples.back());
        WaitFor(KeyPress);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Draining the KeyRelease leaves no event of this press to satisfy the next iteration's
        // wait.
        WaitFor(KeyRelease);
        return seconds;
    }

  private:
    void WaitFor(int type) {
        XEvent event;
        do XNextEvent(client_, &event);
        while (event.type != type);
    }

    Display* client_ = nullptr;
    Window window_ = 0;
    platform::X11Connection connection_;
    actions::XTestKeystrokeInjector injector_;
    platform::X11WindowSystem windows_;
    platform::DesktopLauncher launcher_;
    model::RecordingMessageSink messages_;
    actions::ParallelPort port_{nullptr, messages_};
    NullPanel panel_;
    model::KeyDatabase database_;
    model::ActiveValues active_;
    capture::CaptureState state_;
    capture::DebugLog debugLog_;
    app::ThreadWindowTimers timers_{state_.blink};
    actions::Dispatcher dispatcher_{database_, panel_, messages_, injector_, windows_, launcher_, port_};
    std::unique_ptr<capture::CaptureEngine> engine_;
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Index rounds fraction × (n − 1). With n = 3000, 0.99 gives 2969.51, so index 2969, and 1.0
    // gives 2999, the maximum. values must not be empty.
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void BM_HandOverToKeyPress(benchmark::State& state) {
    XvfbServer server;
    std::string display = server.name();
    // An X server of its own is preferred, with $DISPLAY as the fallback.
    if (display.empty() && std::getenv("DISPLAY")) display = std::getenv("DISPLAY");
    if (display.empty()) {
        state.SkipWithError("no X server (neither Xvfb nor DISPLAY)");
        return;
    }
    LatencyRig rig(display);
    if (!rig.ready()) {
        state.SkipWithError("cannot open the X display");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        double seconds = rig.PressOnce();
        // With UseManualTime, only the measured span counts, not the KeyRelease wait.
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
    }
    // The counters summarise all 3000 latencies of the run.
    state.counters["median_us"] = Percentile(latencies, 0.5) * 1e6;
    state.counters["p99_us"] = Percentile(latencies, 0.99) * 1e6;
    state.counters["max_us"] = Percentile(latencies, 1.0) * 1e6;
}
BENCHMARK(BM_HandOverToKeyPress)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
