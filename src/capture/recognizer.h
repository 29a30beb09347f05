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
#include "capture/toggle_twins.h"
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
// With end-of-code framing on (ActiveValues::activeEndOfCodeFraming), recognition also follows
// the places where the newest durations match the start of a key's samples (the key is "in
// progress" there), advancing them with each duration; only keys inside whose samples a shorter
// key's could match are followed, as only they can hold a candidate back. The keys whose whole
// sequence matched come from the scan. Such a key fires at once unless a longer key in progress
// contains its match; then it waits: the next duration keeps it waiting while it continues such a
// key, fires it (at its own last duration) when it ends all of them, and drops it when one of them
// completes, which then takes its place. A candidate whose next durations went on as such a key is
// dropped instead when a pause of kSilenceFloorUs or more (or OnSilence) ends that key: they were
// its frames, cut short by the release of a held button; a code that ends inside that key meanwhile
// becomes the candidate. With framing, a duration also matches within kFramingSlackUs of a sample.
// OnSilence() stands for a silence longer than every key in progress still accepts
// (silenceNeededUs()), when no edge came in that time. Among keys that match at the same end, one
// that matches within the tolerance alone beats one that needs the slack, then the one with the
// most samples wins, then the nearer. A longer key that needs the slack never takes the place of a
// candidate that matched within the tolerance. Keys without samples, and keys with
// a sample of 2^31 µs or more, never hold a candidate back. Off, recognition is exactly as
// described above.
class Recognizer {
  public:
    static constexpr size_t kWindowLimit = 5000;
    // The gap the signal views take for the end of a code when cutting out the last signal.
    static constexpr uint32_t kSilenceFloorUs = 10000;
    // With framing, a duration within this of a sample matches it, whatever the tolerance: a
    // receiver's bias is a large share of the shortest marks and spaces.
    static constexpr uint32_t kFramingSlackUs = 100;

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
    // No edge within silenceNeededUs() (the capture side's timer, the receiver's timeout, or the end
    // of a stream): with framing, fires the candidate if there is one.
    Outcome OnSilence();
    // The receiver lost durations: what the window holds no longer lines up with what follows.
    void DiscardWindow();
    // The tick of the repeat-delay timer: the repeat delay is over.
    void OnRepeatDelayElapsed() { repeatLock_.store(0, std::memory_order_release); }

    bool repeatLocked() const { return repeatLock_.load(std::memory_order_acquire) != 0; }
    const DurationList& window() const { return window_; }
    // Durations processed so far; read from any thread.
    uint64_t processedCount() const { return processed_.load(std::memory_order_acquire); }
    // A framed candidate waits for its silence; read from any thread.
    bool framingPending() const { return pendingKey_.load(std::memory_order_acquire) >= 0; }
    // The silence after the newest duration that ends the wait of the framed candidate: longer than
    // what every key in progress that contains it still accepts as its next duration; 0 when nothing
    // holds it back, or no candidate waits. Recognition thread only.
    uint32_t silenceNeededUs() const;

  private:
    // A key in progress: the newest durations match its samples before `next` (global
    // sample indices, `end` one past its last), the first of them at position `start`. Small, as
    // a hundred of them may advance with every duration.
    struct Progress {
        uint32_t next;
        uint32_t end;
        uint32_t usefulUntil;  // the sample index after the last place a shorter key can end in it
        uint64_t start;
    };

    void RefreshKeys();
    // The first matching key in key order or, with `longest`, the one with the most samples.
    int FindKey(Duration newest, bool longest = false) const;
    // Of two keys whose codes both match the window's end, whether `key` beats `best` (-1: none):
    // the longer code, then the one whose durations lie nearer (the sum of the squared relative
    // differences, see MatchDistance).
    bool MatchesBetter(int key, int best) const;
    // Whether the newest duration, which ended the longer key holding the candidate, came right
    // after a pause, with a whole frame of that key between it and an earlier pause.
    bool EndsAWholeFrameLater() const;
    double MatchDistance(int key) const;
    // MatchDistance over part of a code: the `count` durations from window index `windowFirst`,
    // against `key`'s samples from `sampleFirst`.
    double SpanDistance(int key, size_t sampleFirst, size_t windowFirst, size_t count) const;
    // A candidate's code: its key (with toggle twins) and where and when it lies.
    struct Candidate {
        int key = -1;
        uint64_t start = 0;
        uint64_t codeEnd = 0;
        uint64_t startUs = 0;
        uint64_t endUs = 0;
        bool withoutSlack = true;
    };
    Candidate PendingCandidate() const;
    void RestoreCandidate(const Candidate& candidate);
    // Whether `candidate`, inside a longer key that now matched to `position`, fits its own
    // durations clearly better than that key fits them: at the tolerance's edge a duration lies
    // within reach of two levels, and a longer code that reads it at the wrong one must not win.
    bool FitsClearlyBetter(const Candidate& candidate, int longer, uint64_t position) const;
    // Makes the candidate that fits better than the longer key `longer` just matched, if any, the
    // one to fire: the waiting candidate, or the first one of the hold it replaced.
    bool KeepCandidateOver(int longer, uint64_t position);
    // Whether `key`, whose code matches the window's end, matches it within the tolerance alone,
    // without the framing slack: such a key always beats one that needs the slack.
    bool MatchesWithoutSlack(int key) const;
    Outcome ProcessFramed(Duration duration, bool debug);
    void RefreshProgressTables();
    // Advances the keys in progress by `duration`, the one at `position`, and starts those whose
    // first sample it matches; sets holdStart_.
    void AdvanceProgress(Duration duration, uint64_t position);
    // Makes `key`, whose code ends at `position`, the candidate.
    void SetPending(int key, uint64_t position);
    // Fires the candidate, if any; `lastPosition` is the newest duration processed.
    Outcome FirePending(uint64_t lastPosition);
    bool KeyMatches(int key) const;
    bool TailMatches(int key, const Duration* tail) const;
    int FindKeyLogged(bool longest = false);
    bool KeyMatchesLogged(int key, int32_t tolerance);
    void AppendDump();
    void ApplyRepeatDelay(int key);
    // Where the code of `key`, which ends with the newest duration in the window, began.
    uint64_t CodeStartUs(int key) const;
    // `key` as matched (a twin or a learned key); observers hear the learned key and its toggle.
    void TellObservers(int key, bool dispatched, uint64_t startUs, uint64_t endUs);

    const model::KeyDatabase& db_;
    const model::ActiveValues& active_;
    DebugLog& debugLog_;
    KeyDispatcher& dispatcher_;
    WindowTimers* timers_;

    DurationList window_;
    std::atomic<int32_t> repeatLock_{0};
    std::atomic<uint64_t> processed_{0};

    // The keys in force (with the toggle twins of RC5 and RC6 keys) and, per sample, the durations
    // that match it at `tolerance_`. Indices at or past the learned keys' count are twins: every
    // index leaving the recogniser goes through twins_.RealKey.
    ToggleTwins twins_;
    std::shared_ptr<const model::KeyTemplates> keys_;
    uint64_t keysVersion_ = 0;
    int32_t tolerance_ = 0;
    bool rangesFramed_ = false;  // the ranges include kFramingSlackUs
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

    std::vector<Progress> progress_;  // sized once per key set: no key has two at one start
    size_t progressCount_ = 0;
    uint64_t holdStart_ = UINT64_MAX;  // the earliest start of a key in progress
    // Per key, padded like the scan tables: the first sample as low and biased width, and whether
    // the key is followed at all (a shorter key can match inside its code).
    std::vector<int32_t> firstLow_;
    std::vector<int32_t> firstWidth_;
    std::vector<uint8_t> followed_;
    std::vector<uint32_t> usefulUntil_;
    // The signal time after each recent position, so a code's start is known after its durations left.
    static constexpr size_t kSignalRing = 8192;  // more than kWindowLimit
    std::vector<uint64_t> signalAt_;

    std::atomic<int> pendingKey_{-1};
    uint64_t pendingStart_ = 0;
    uint64_t pendingCodeEnd_ = 0;
    uint64_t pendingStartUs_ = 0;
    uint64_t pendingEndUs_ = 0;
    // A duration after the candidate went on as a longer key that contains it.
    bool pendingPassed_ = false;
    bool pendingWithoutSlack_ = true;  // the candidate matched within the tolerance alone
    // The first candidate while a longer key in progress held it, before codes that ended inside
    // that key since replaced it; key -1 when none was replaced.
    Candidate firstHeld_;
    // The pauses (kSilenceFloorUs or more) the longer key took after the candidate.
    int pendingPausesPassed_ = 0;

    std::vector<PressObserver*> observers_;
    uint64_t signalTimeUs_ = 0;  // the durations processed so far, summed

    std::string trace_;  // the debug text of one duration, written at once
};

}  // namespace zembrix::capture
