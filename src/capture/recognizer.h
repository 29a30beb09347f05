#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/debug_log.h"
#include "capture/duration_list.h"
#include "capture/duration_match.h"
#include "capture/key_dispatcher.h"
#include "capture/press_observer.h"
#include "capture/window_timers.h"
#include "model/active_values.h"
#include "model/key_database.h"

namespace zembrix::capture {

// Recognition: keeps the newest durations in the recognition window and, after each one, tests
// the learned keys in key order, newest duration against last sample. The first key whose whole
// sample sequence matches the end of the window is dispatched (unless the repeat lock is set) and
// the window is emptied.
//
// ProcessDuration runs on one thread (the recognition thread, or the command-line tool). The keys
// are read from the database's immutable snapshot, fetched again only when it changed, so the
// window thread may edit keys at any time. OnRepeatDelayElapsed is called on the window thread.
//
// With end-of-code framing on (ActiveValues::activeEndOfCodeFraming), a match at the end of the
// window only makes its key the candidate: among the keys that match there, the one with the most
// samples, then the first in key order. The candidate fires on the next duration if that is a
// silence (at least silenceThresholdUs()), or on OnSilence() when no edge came in that time; any
// other duration drops it and matching goes on, so a longer code can complete. A key whose code
// ends in a silence of its own (learned with the pause after it) fires at once. Off, recognition
// is exactly as described above.
class Recognizer {
  public:
    static constexpr size_t kWindowLimit = 5000;
    // The shortest silence that ends a code, whatever the templates: keeps short codes from being
    // ended by the gaps inside them that were not learned.
    static constexpr uint32_t kSilenceFloorUs = 10000;

    struct Outcome {
        int keyIndex = -1;        // the recognised key, -1 when none
        bool dispatched = false;  // false when the repeat lock dropped it
        uint64_t codeEnd = 0;     // 1-based position, among the processed durations, of the code's last one
    };

    // `timers` may be null: no repeat delay (the command-line tool).
    Recognizer(const model::KeyDatabase& db, const model::ActiveValues& active, DebugLog& debugLog,
               KeyDispatcher& dispatcher, WindowTimers* timers);

    // Observers hear of every processed duration and every recognised key (dispatched or held back by
    // the repeat lock). Add them before durations arrive; they are called on the recognition thread.
    void AddPressObserver(PressObserver& observer) { observers_.push_back(&observer); }

    Outcome ProcessDuration(Duration duration);
    // No edge within the silence threshold (the capture side's timer, or the end of a stream): with
    // framing, fires the candidate if there is one.
    Outcome OnSilence();
    // The receiver lost durations: what the window holds no longer lines up with what follows.
    void DiscardWindow();
    // The tick of timer 2: the repeat delay is over.
    void OnRepeatDelayElapsed() { repeatLock_.store(0, std::memory_order_release); }

    bool repeatLocked() const { return repeatLock_.load(std::memory_order_acquire) != 0; }
    const DurationList& window() const { return window_; }
    // Durations processed so far; read from any thread.
    uint64_t processedCount() const { return processed_.load(std::memory_order_acquire); }
    // A framed candidate waits for its silence; read from any thread.
    bool framingPending() const { return pendingKey_.load(std::memory_order_acquire) >= 0; }
    // The silence that ends a code at the keys and tolerance last used: longer than every duration
    // that matches a learned sample, and at least kSilenceFloorUs. Recognition thread only.
    uint32_t silenceThresholdUs() const { return silenceThreshold_; }

  private:
    void RefreshKeys();
    // The first matching key in key order or, with `longest`, the one with the most samples.
    int FindKey(Duration newest, bool longest = false) const;
    Outcome ProcessFramed(Duration duration, bool debug);
    Outcome FirePending();
    bool KeyMatches(int key) const;
    bool TailMatches(int key, const Duration* tail) const;
    int FindKeyLogged(bool longest = false);
    bool KeyMatchesLogged(int key, int32_t tolerance);
    void AppendDump();
    void ApplyRepeatDelay(int key);
    // Where the code of `key`, which ends with the newest duration in the window, began.
    uint64_t CodeStartUs(int key) const;
    void TellObservers(int key, bool dispatched, uint64_t startUs, uint64_t endUs);

    const model::KeyDatabase& db_;
    const model::ActiveValues& active_;
    DebugLog& debugLog_;
    KeyDispatcher& dispatcher_;
    WindowTimers* timers_;

    DurationList window_;
    std::atomic<int32_t> repeatLock_{0};
    std::atomic<uint64_t> processed_{0};

    // The keys in force and, per sample, the durations that match it at `tolerance_`.
    std::shared_ptr<const model::KeyTemplates> keys_;
    uint64_t keysVersion_ = 0;
    int32_t tolerance_ = 0;
    bool rangesExact_ = true;
    std::vector<MatchRange> ranges_;  // parallel to keys_->samples
    // The same ranges as low and width: a duration d matches when d - low <= width (unsigned).
    struct SampleWindow {
        uint32_t low;
        uint32_t width;
    };
    std::vector<SampleWindow> sampleWindows_;
    // Per key, column-wise for the scan, padded to whole blocks: the sample count and the range of
    // the last sample as low and width, counts and widths biased by 2^31 for signed comparison.
    static constexpr int kKeyBlock = 16;
    std::vector<int32_t> scanCounts_;
    std::vector<int32_t> scanLow_;
    std::vector<int32_t> scanWidth_;
    int32_t longestKey_ = 0;
    uint32_t silenceThreshold_ = kSilenceFloorUs;

    std::atomic<int> pendingKey_{-1};
    uint64_t pendingCodeEnd_ = 0;
    uint64_t pendingStartUs_ = 0;
    uint64_t pendingEndUs_ = 0;

    std::vector<PressObserver*> observers_;
    uint64_t signalTimeUs_ = 0;  // the durations processed so far, summed

    std::string trace_;  // the debug text of one duration, written at once
};

}  // namespace zembrix::capture
