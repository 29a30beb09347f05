// Recognition cost: 100 learned keys of 68 samples (NEC-like codes followed by the repeat gap),
// fed with realistic presses with timing jitter. Also counts heap allocations per duration, which
// must be zero in the steady state.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "capture/press_feed.h"
#include "capture/press_tracker.h"
#include "capture/recognizer.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The counting operator new above takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace zembrix;

constexpr int kKeys = 100;
constexpr uint32_t kRepeatGap = 40000;

// Leader, 32 bits (address, inverted address, command, inverted command), stop mark, and the gap
// before the repeat code: 68 durations.
std::vector<uint32_t> NecPress(int command) {
    const uint32_t address = 0x04;
    const uint32_t bits =
        address | ((~address & 0xFF) << 8) | (uint32_t(command) << 16) | ((~uint32_t(command) & 0xFF) << 24);
    std::vector<uint32_t> press = {9000, 4500};
    for (int i = 0; i < 32; ++i) {
        press.push_back(560);
        press.push_back((bits >> i) & 1 ? 1690 : 560);
    }
    press.push_back(560);
    press.push_back(kRepeatGap);
    return press;
}

class NullDispatcher : public capture::KeyDispatcher {
  public:
    void DispatchKey(int) override { ++dispatched; }
    uint64_t dispatched = 0;
};

class NullTimers : public capture::WindowTimers {
  public:
    void StartSignalBlink() override {}
    void StartRepeatDelay(int32_t) override {}
};

struct Setup {
    // With `repeatKey`, the repeat code learned as a key of its own: it could match inside every
    // press, so framing follows all 100 keys through their common leader and address.
    explicit Setup(bool repeatKey = false) {
        std::vector<model::RemoteKey> keys;
        for (int k = 0; k < kKeys; ++k) keys.push_back({"Button_" + std::to_string(k), NecPress(k)});
        if (repeatKey) keys.push_back({"Repeat", {9000, 2250, 560}});
        db.ReplaceKeys(keys);
    }
    model::KeyDatabase db;
    model::ActiveValues active;
    capture::DebugLog debugLog;
    NullDispatcher dispatcher;
    NullTimers timers;
    capture::Recognizer recognizer{db, active, debugLog, dispatcher, &timers};
};

uint32_t Jitter(uint32_t d, std::mt19937& random) {
    std::uniform_real_distribution<double> factor(0.92, 1.08);
    return static_cast<uint32_t>(d * factor(random));
}

// Presses of random keys with jitter, each followed by a repeat code and a pause, with a stray
// noise edge now and then.
std::vector<uint32_t> RealisticStream(int presses) {
    std::mt19937 random(1);
    std::vector<uint32_t> stream;
    for (int p = 0; p < presses; ++p) {
        if (p % 5 == 0) stream.push_back(150 + random() % 400);
        for (uint32_t d : NecPress(static_cast<int>(random() % kKeys))) stream.push_back(Jitter(d, random));
        for (uint32_t d : {9000u, 2250u, 560u}) stream.push_back(Jitter(d, random));
        stream.push_back(95000 + random() % 20000);
    }
    return stream;
}

// Durations that end no key (leader spaces): one comparison per key.
void BM_DurationMatchingNoLastSample(benchmark::State& state) {
    Setup setup;
    for (int i = 0; i < 6000; ++i) setup.recognizer.ProcessDuration(4500);  // window full: steady state
    const uint64_t allocationsBefore = allocations.load();
    uint32_t d = 4400;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.recognizer.ProcessDuration(d));
        d = d == 4600 ? 4400 : d + 1;
    }
    state.counters["allocs/duration"] =
        benchmark::Counter(double(allocations.load() - allocationsBefore) / double(state.iterations()));
}
BENCHMARK(BM_DurationMatchingNoLastSample);

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What reading the thread's CPU clock twice costs, taken off every timed region.
double ClockOverheadSeconds() {
    double total = 0;
    for (int i = 0; i < 10000; ++i) {
        const double start = ThreadCpuSeconds();
        total += ThreadCpuSeconds() - start;
    }
    return total / 10000;
}

// The last duration of a press of the last key in key order (the worst case: every other key is
// tested first and all of them share the last four samples). Timed alone, in thread CPU time, so
// that the other 67 durations of the press and a busy machine stay out of the figure.
void BM_DurationCompletingA68SampleMatch(benchmark::State& state) {
    Setup setup;
    std::mt19937 random(2);
    const std::vector<uint32_t> press = NecPress(kKeys - 1);
    const double overhead = ClockOverheadSeconds();
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < press.size(); ++i)
            setup.recognizer.ProcessDuration(Jitter(press[i], random));
        const uint32_t last = Jitter(press.back(), random);
        const double start = ThreadCpuSeconds();
        capture::Recognizer::Outcome outcome = setup.recognizer.ProcessDuration(last);
        const double elapsed = ThreadCpuSeconds() - start;
        benchmark::DoNotOptimize(outcome);
        if (outcome.keyIndex != kKeys - 1) state.SkipWithError("press not recognised");
        state.SetIterationTime(std::max(0.0, elapsed - overhead));
    }
}
BENCHMARK(BM_DurationCompletingA68SampleMatch)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A stream of realistic presses: cost per duration, and per recognised press. With end-of-code
// framing the keys in progress are followed as well: all 100 share the leader and address, so a
// hundred of them advance through the first half of every press.
// With `presses`, recognition feeds the press tracker as the capture engine's does (repeat frames,
// release times, the signal's clock): what one press, one action costs per duration.
void RunRealisticStream(benchmark::State& state, bool framing, bool repeatKey = false, bool presses = false) {
    Setup setup(repeatKey);
    setup.active.activeEndOfCodeFraming = framing;
    capture::PressTracker tracker;
    capture::PressFeed feed(setup.db, setup.recognizer, tracker);
    if (presses) setup.recognizer.AddPressObserver(feed);
    const std::vector<uint32_t> stream = RealisticStream(500);
    for (uint32_t d : stream) setup.recognizer.ProcessDuration(d);  // warm up
    const uint64_t allocationsBefore = allocations.load();
    const uint64_t dispatchedBefore = setup.dispatcher.dispatched;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.recognizer.ProcessDuration(stream[i]));
        if (++i == stream.size()) i = 0;
    }
    const double recognised = double(setup.dispatcher.dispatched - dispatchedBefore);
    state.SetItemsProcessed(state.iterations());
    state.counters["recognised/press"] =
        benchmark::Counter(recognised / (double(state.iterations()) / (double(stream.size()) / 500)));
    state.counters["allocs/duration"] =
        benchmark::Counter(double(allocations.load() - allocationsBefore) / double(state.iterations()));
    state.counters["ns/recognition"] =
        benchmark::Counter(recognised, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RealisticStream(benchmark::State& state) { RunRealisticStream(state, false); }
BENCHMARK(BM_RealisticStream)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RealisticStreamFramed(benchmark::State& state) { RunRealisticStream(state, true); }
BENCHMARK(BM_RealisticStreamFramed)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RealisticStreamFramedAllFollowed(benchmark::State& state) { RunRealisticStream(state, true, true); }
BENCHMARK(BM_RealisticStreamFramedAllFollowed)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RealisticStreamPresses(benchmark::State& state) { RunRealisticStream(state, false, false, true); }
BENCHMARK(BM_RealisticStreamPresses)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RealisticStreamFramedPresses(benchmark::State& state) {
    RunRealisticStream(state, true, false, true);
}
BENCHMARK(BM_RealisticStreamFramedPresses)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
