#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/press_event.h"

namespace zembrix::capture {

// The times that turn presses into gestures, on the signal's own clock.
struct PressTimes {
    static constexpr uint32_t kDefaultReleaseUs = 150'000;
    static constexpr uint32_t kDefaultLongUs = 600'000;
    static constexpr uint32_t kDefaultDoubleUs = 300'000;

    // Silence after a key's last code that ends its press, for keys without a release time of
    // their own (codes that do not decode).
    uint32_t releaseUs = kDefaultReleaseUs;
    // Held this long from the start of its first code, a press is a long press.
    uint32_t longUs = kDefaultLongUs;
    // A second press of the same button that starts within this of the first one's last code.
    uint32_t doubleUs = kDefaultDoubleUs;
};

// Turns the recognitions of one input (the local receiver, or one network receiver) into press
// events, the way a person pressed the buttons: one Press per press however many copies, repeat
// frames or toggled codes the remote sends during it, then Repeat for each of them, Release after a
// silence longer than the key's release time, and the gestures (Short, Long, Double) every consumer
// may read.
//
// A different key ends the press at once. A known toggle that differs from the held press's starts
// a new press even without a silence. Times are the signal's own (microseconds, only growing), so a
// replay makes the same events as the live remote did; the tracker has no clock and no timer: the
// input tells it of silences (OnSilence), and NextDeadlineUs says when the next one is worth telling.
//
// Events of a press come in this order: Press, Repeat..., Long (once, when a signal of the press
// ends past the long time), Release, and then Short (when no second press came within the double
// time) or, on the second press, that press's Press followed by Double. The second press of a double
// makes no Short and starts no double of its own. Not thread-safe: one thread feeds one tracker.
class PressTracker {
  public:
    explicit PressTracker(std::string receiver = {}, PressTimes times = {});

    // Hear every event; add before input arrives. Called in order on the feeding thread.
    void AddObserver(PressEventObserver& observer) { observers_.push_back(&observer); }
    // An event of another input (a receiver on the network), told to this tracker's observers in
    // order with its own. On the feeding thread.
    void Relay(const PressEvent& event) const {
        for (PressEventObserver* observer : observers_) observer->OnPressEvent(event);
    }

    void SetTimes(const PressTimes& times) {
        times_ = times;
        if (holding()) held_.releaseUs = ReleaseUsOf(held_.key);
    }
    const PressTimes& times() const { return times_; }
    // Per key index, the silence that ends its press (0 or missing: times().releaseUs). Forgets
    // the gaps seen so far, as an index may now name another key.
    void SetReleaseTimes(std::vector<uint32_t> releaseUs) {
        releaseUs_ = std::move(releaseUs);
        seenGapUs_.clear();
        if (holding()) held_.releaseUs = ReleaseUsOf(held_.key);
    }
    // The silence that ends a press of `key` now: its release time, or half as long again as the
    // longest gap its remote left between two codes of one press, up to twice its release time.
    uint32_t ReleaseUsOf(int key) const;

    // A key recognised in the code that spans [startUs, endUs]. `toggle` is the toggle bit the code
    // carried (0 or 1), or -1 when the key has none or it is unknown.
    void OnRecognised(int keyIndex, uint64_t startUs, uint64_t endUs, int toggle = -1);
    // A frame that only says "still held" (NEC's and Samsung's repeat frames, JVC's copies without
    // header): a repeat of the held key, ignored when nothing is held. A recognition or repeat frame
    // that begins inside the signal counted last is that signal again and makes no event.
    void OnRepeatFrame(uint64_t startUs, uint64_t endUs);
    // Nothing came until `nowUs`: sends the Release and Short events due by then.
    void OnSilence(uint64_t nowUs);
    // The input saw an edge at `atUs` (an input that times edges tells each one): a held press goes
    // on while the signal does, so a code longer than the release time (a key learned from several
    // copies) is not cut by it; the release time then counts from the last edge. Without it, from
    // the last code or repeat frame.
    void OnSignal(uint64_t atUs) {
        if (holding()) held_.lastSignalUs = std::max(held_.lastSignalUs, atUs);
    }
    // When the next event due by silence alone falls (Release or Short); UINT64_MAX when none waits.
    // Inline, with OnSignal: an input asks at every edge.
    uint64_t NextDeadlineUs() const {
        if (holding()) return ReleaseDueUs();
        if (waiting_.key >= 0) return std::max(waiting_.lastEndUs + times_.doubleUs, waiting_.releasedUs);
        return UINT64_MAX;
    }

    bool holding() const { return held_.key >= 0; }
    int heldKey() const { return held_.key; }

  private:
    struct Held {
        int key = -1;
        int toggle = -1;
        uint64_t startUs = 0;
        uint64_t lastEndUs = 0;     // of the last code or repeat frame counted
        uint64_t lastSignalUs = 0;  // the last edge told, or lastEndUs
        uint32_t releaseUs = 0;     // ReleaseUsOf(key), kept as it is asked at every edge
        unsigned repeat = 0;
        bool longSent = false;
        bool secondOfDouble = false;
    };
    // A released short press that may still become the first of a double.
    struct Waiting {
        int key = -1;
        uint64_t lastEndUs = 0;
        uint64_t releasedUs = 0;
    };

    uint64_t ReleaseDueUs() const { return held_.lastSignalUs + held_.releaseUs; }
    // The held key's code or repeat frame starting at `startUs` came after a gap since the last.
    void NoteGap(uint64_t startUs);
    void Release(uint64_t atUs);
    void SendWaitingShort(uint64_t atUs);
    void CheckLong(uint64_t endUs);
    void Send(PressEventKind kind, int key, unsigned repeat, uint64_t atUs);

    std::string receiver_;
    PressTimes times_;
    std::vector<uint32_t> releaseUs_;
    // Per key, the longest gap seen between the codes of one press: some remotes send further apart
    // than their protocol's period, and a release between their frames would make two presses of one.
    std::vector<uint32_t> seenGapUs_;
    std::vector<PressEventObserver*> observers_;
    Held held_;
    Waiting waiting_;
};

}  // namespace zembrix::capture
