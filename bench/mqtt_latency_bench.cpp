// Latency from the hand-over of the last duration of a code to the button message arriving at a
// subscriber on the same machine: recognition thread, the bridge's queue and thread, Debian's
// mosquitto broker on a free local port, and a libmosquitto subscriber.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../tests/support/mqtt_test_broker.h"
#include "actions/database_group_control.h"
#include "actions/mqtt_bridge.h"
#include "app/support/thread_window_timers.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "platform/modem_line.h"

namespace zembrix {
namespace {

using Clock = std::chrono::steady_clock;

// Serve both as the learned durations of the one key and as the edges each press feeds in.
// PressOnce hands over the first two before the clock starts and times only the last, 560.
const std::vector<uint32_t> kSamples = {9000, 4500, 560};

// A line that never reports anything: SetMask refuses and every wait fails. The durations the
// engine sees come only from the rig's AppendEdge calls.
class IdleLine : public platform::ModemLine {
  public:
    bool SetMask(uint32_t) override { return false; }
    WaitResult WaitForChange() override { return WaitResult::kFailed; }
};

// The Entries are not what is measured here.
class NoEntries : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override {}
};

class MqttRig {
  public:
    // Each early return leaves ready_ false, and engine_ stays null if the broker or the
    // subscription fails.
    MqttRig() : folder_(MakeFolder()), broker_(folder_) {
        if (!broker_.Start()) return;
        subscriber_ = std::make_unique<testing::TestSubscriber>(
            broker_.port(), std::vector<std::string>{"zembrix/bench/button"});
        // Runs on the subscriber's thread. It records the arrival time and count under mutex_ so
        // that PressOnce can wait on changed_.
        subscriber_->SetListener([this](const testing::TestSubscriber::Message& message) {
            std::lock_guard lock(mutex_);
            arrived_ = message.arrived;
            ++received_;
            changed_.notify_all();
        });
        if (!subscriber_->WaitSubscribed()) return;

        database_.AppendKey("Play", kSamples);
        database_.AddGroup("Bench");
        engine_ = std::make_unique<capture::CaptureEngine>(state_, database_, active_, debugLog_, messages_,
                                                           timers_, dispatcher_);
        engine_->recognizer().AddPressObserver(bridge_);
        actions::MqttOptions options;
        options.address = {false, "", "127.0.0.1", broker_.port()};
        options.node = "bench";
        bridge_.Start(options);
        // Waits up to 500 tries of 10 ms, about five seconds, for the bridge to connect.
        for (int tries = 0; tries < 500 && !bridge_.connected(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine_->StartCapture(std::make_unique<IdleLine>());
        state_.AppendEdge(1);  // the first edge only starts the timing
        ready_ = bridge_.connected();
    }
    // Capture is stopped and joined before the bridge stops, because the bridge is a press
    // observer of the engine's recognizer.
    ~MqttRig() {
        if (engine_) {
            engine_->StopCapture();
            engine_->Join();
        }
        bridge_.Stop();
        timers_.Stop();
        subscriber_.reset();
        broker_.Stop();
        std::filesystem::remove_all(folder_);
    }
    bool ready() const { return ready_; }

    // One press: the seconds from the last duration's hand-over to the message at the subscriber.
    double PressOnce() {
        // Everything but the last duration is handed over before timing starts, so the measured
        // span holds only the final hand-over.
        for (size_t i = 0; i + 1 < kSamples.size(); ++i) state_.AppendEdge(kSamples[i]);
        // The lock is taken before `before` is read and before the last edge is appended. A
        // message arriving at once then increments received_ only after the wait has begun, or the
        // predicate sees it.
        std::unique_lock lock(mutex_);
        const uint64_t before = received_;
        const Clock::time_point start = Clock::now();
        state_.AppendEdge(kSamples.back());
        changed_.wait(lock, [&] { return received_ > before; });
        // arrived_ is the subscriber's own arrival time, so this thread's wake-up delay is not
        // counted.
        return std::chrono::duration<double>(arrived_ - start).count();
    }

  private:
    // mkdtemp replaces the trailing X's in place, giving a fresh folder for the broker.
    static std::string MakeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zembrix-bench-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    // Must stay declared before broker_, which is constructed from it.
    std::string folder_;
    testing::TestBroker broker_;
    std::unique_ptr<testing::TestSubscriber> subscriber_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t received_ = 0;
    Clock::time_point arrived_;

    model::RecordingMessageSink messages_;
    model::KeyDatabase database_;
    model::ActiveValues active_;
    capture::CaptureState state_;
    capture::DebugLog debugLog_;
    // Bound to state_.blink, so state_ must be declared first.
    app::ThreadWindowTimers timers_{state_.blink};
    NoEntries dispatcher_;
    actions::DatabaseGroupControl groups_{database_};
    actions::MqttBridge bridge_{groups_, [this] { return database_.Templates()->names; }, {}};
    std::unique_ptr<capture::CaptureEngine> engine_;
    bool ready_ = false;
};

// Nearest rank with rounding: for 3000 values, 0.5 gives index 1499.5+0.5 = 1500, 0.99 gives 2969,
// and 1.0 gives the maximum at 2999.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void BM_HandOverToBrokerMessage(benchmark::State& state) {
    MqttRig rig;
    if (!rig.ready()) {
        state.SkipWithError("cannot start mosquitto or connect to it");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        double seconds = rig.PressOnce();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
    }
    state.counters["median_us"] = Percentile(latencies, 0.5) * 1e6;
    state.counters["p99_us"] = Percentile(latencies, 0.99) * 1e6;
    state.counters["max_us"] = Percentile(latencies, 1.0) * 1e6;
}
// With manual time, only the span PressOnce returns counts, not the feeding of the earlier edges.
BENCHMARK(BM_HandOverToBrokerMessage)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
