// The kernel receiver path: mode2 samples read from a descriptor (a pipe standing in for
// /dev/lircN), decoded, handed over and recognised against 100 learned keys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/lirc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "model/message_sink.h"
#include "platform/lirc_device.h"

namespace zembrix {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeys = 100;

// An NEC-like code per key: header, the key number's 8 bits twice, final pulse; all 100 differ.
std::vector<uint32_t> KeyDurations(int key) {
    std::vector<uint32_t> durations = {9000, 4500};
    for (int bit = 0; bit < 16; ++bit) {
        durations.push_back(560);
        durations.push_back((key >> (bit % 8)) & 1 ? 1690 : 560);
    }
    durations.push_back(560);
    return durations;
}

std::vector<uint32_t> PressSamples(int key) {
    std::vector<uint32_t> samples = {LIRC_SPACE(100000)};
    const std::vector<uint32_t> durations = KeyDurations(key);
    for (size_t i = 0; i < durations.size(); ++i)
        samples.push_back(i % 2 == 0 ? LIRC_PULSE(durations[i]) : LIRC_SPACE(durations[i]));
    return samples;
}

class TimedDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override {
        lastAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        dispatched.fetch_add(1, std::memory_order_acq_rel);
    }
    std::atomic<int64_t> lastAt{0};
    std::atomic<uint64_t> dispatched{0};
};

class NoTimers : public capture::WindowTimers {
  public:
    void StartSignalBlink() override {}
    void StartRepeatDelay(int32_t) override {}
};

struct Rig {
    Rig() {
        for (int key = 0; key < kKeys; ++key) {
            std::vector<uint32_t> durations = KeyDurations(key);
            db.AppendKey("Key" + std::to_string(key),
                         std::vector<capture::Duration>(durations.begin(), durations.end()));
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
        writeFd = fds[1];
        platform::OpenedReceiver receiver;
        receiver.lirc = platform::LircDevice::Adopt(fds[0]);
        engine.StartReceiver("/dev/lirc0", std::move(receiver));
        Send({LIRC_SPACE(1000)});  // the first duration after opening is dropped
    }
    ~Rig() {
        engine.StopCapture();
        engine.Join();
        ::close(writeFd);
    }
    void Send(const std::vector<uint32_t>& samples) const {
        const auto* bytes = reinterpret_cast<const char*>(samples.data());
        size_t left = samples.size() * sizeof(uint32_t);
        while (left > 0) {
            const ssize_t wrote = ::write(writeFd, bytes, left);
            if (wrote <= 0) std::abort();
            bytes += wrote;
            left -= static_cast<size_t>(wrote);
        }
    }
    void WaitForDispatches(uint64_t count) const {
        while (dispatcher.dispatched.load(std::memory_order_acquire) < count) std::this_thread::yield();
    }

    capture::CaptureState state;
    model::KeyDatabase db;
    model::ActiveValues active;
    capture::DebugLog debugLog;
    model::RecordingMessageSink sink{model::MessageAnswer::kOk};
    NoTimers timers;
    TimedDispatcher dispatcher;
    capture::CaptureEngine engine{state, db, active, debugLog, sink, timers, dispatcher};
    int writeFd = -1;
};

// Durations per second through read, decode, hand-over and recognition: batches of presses of
// every key, each batch waited for until its last key is dispatched.
void BM_LircThroughput(benchmark::State& state) {
    Rig rig;
    std::vector<uint32_t> batch;
    for (int key = 0; key < kKeys; ++key) {
        const std::vector<uint32_t> press = PressSamples(key);
        batch.insert(batch.end(), press.begin(), press.end());
    }
    batch.push_back(LIRC_TIMEOUT(30000));
    const uint64_t durationsPerBatch = batch.size() - 1;
    uint64_t expected = 0;
    for (auto _ : state) {
        // A whole batch fits the pipe, so the writer never waits for the reader.
        rig.Send(batch);
        expected += kKeys;
        rig.WaitForDispatches(expected);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * durationsPerBatch));
    state.counters["keys_recognised"] = static_cast<double>(rig.dispatcher.dispatched.load());
}
BENCHMARK(BM_LircThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the write of the sample that completes a code (the timeout after its last pulse) to the
// dispatcher call; median and 99th percentile over the presses of all keys.
void BM_LircSampleToDispatchLatency(benchmark::State& state) {
    Rig rig;
    std::vector<double> latencies;
    uint64_t expected = 0;
    int key = 0;
    for (auto _ : state) {
        rig.Send(PressSamples(key));
        key = (key + 1) % kKeys;
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the press is read and waiting
        const auto sent = Clock::now();
        rig.Send({LIRC_TIMEOUT(30000)});
        rig.WaitForDispatches(++expected);
        const auto at =
            Clock::time_point(Clock::duration(rig.dispatcher.lastAt.load(std::memory_order_acquire)));
        latencies.push_back(std::chrono::duration<double, std::micro>(at - sent).count());
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_us"] = latencies[latencies.size() / 2];
        state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
}
BENCHMARK(BM_LircSampleToDispatchLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
