#include "headless_runner.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "actions/console_message_sink.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"
#include "thread_window_timers.h"

namespace zembrix::app {
namespace {

// Until dispatch is wired in here: one line per recognised key, "<key index>\t<key name>".
class PrintingDispatcher : public capture::KeyDispatcher {
  public:
    PrintingDispatcher(const model::KeyDatabase& db, std::FILE* out) : db_(db), out_(out) {}

    void DispatchKey(int keyIndex) override {
        const std::shared_ptr<const model::KeyTemplates> keys = db_.Templates();
        const char* name = keyIndex < keys->keyCount() ? keys->names[keyIndex].c_str() : "";
        std::lock_guard lock(mutex_);
        std::fprintf(out_, "%d\t%s\n", keyIndex, name);
        std::fflush(out_);
    }

  private:
    const model::KeyDatabase& db_;
    std::FILE* out_;
    std::mutex mutex_;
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

int RunBlocked(const CommandLine& args, const sigset_t& stopSignals);

}  // namespace

int RunHeadless(const CommandLine& args) {
    if (const std::optional<std::string> dir = args.Value("--dir")) {
        if (::chdir(dir->c_str()) != 0) {
            std::fprintf(stderr, "zembrix: cannot change into %s: %s\n", dir->c_str(), std::strerror(errno));
            return 1;
        }
    }
    const std::optional<std::string> replay = args.Value("--replay");
    if (args.Has("--replay") && !replay) {
        std::fprintf(stderr, "zembrix: --replay needs a file\n");
        return 1;
    }
    const sigset_t stopSignals = StopSignals();
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);
    const int result = RunBlocked(args, stopSignals);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

namespace {

int RunBlocked(const CommandLine& args, const sigset_t& stopSignals) {
    actions::ConsoleMessageSink sink(stderr);
    const std::optional<std::string> replay = args.Value("--replay");

    model::KeyDatabase db;
    model::ReadRemoteDefinitions(model::kRemoteDefinitionFileName, db);
    std::fprintf(stderr, "zembrix: %d keys learned\n", db.keyCount());

    capture::CaptureState state;
    model::ActiveValues active;
    capture::DebugLog debugLog;
    PrintingDispatcher dispatcher(db, stdout);
    ThreadWindowTimers timers(state.blink);
    capture::CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    timers.SetRepeatDelayHandler([&engine] { engine.OnRepeatDelayElapsed(); });

    if (replay) {
        if (!engine.StartReplay(*replay, args.Has("--replay-realtime"))) return 1;
    } else {
        if (const std::optional<std::string> device = args.Value("--device")) engine.SetDevicePath(*device);
        engine.OpenPort(state.activePortName);
    }

    for (;;) {
        if (WaitForStopSignal(stopSignals, 50)) break;
        if (replay && engine.ReplayDrained()) break;
    }
    engine.StopCapture();
    engine.Join();
    timers.Stop();
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace zembrix::app
