#pragma once

#include <cstdint>
#include <vector>

#include "capture/duration_list.h"
#include "capture/press_observer.h"
#include "capture/press_tracker.h"
#include "model/entry_triggers.h"
#include "model/key_database.h"
#include "protocols/ir_protocol.h"

namespace zembrix::capture {

class Recognizer;

// Feeds the press tracker of one receiver from its recogniser: the recognised keys with their
// toggle, the frames that only say "still held" between them (NEC's and Samsung's repeat frames
// after a key of that protocol, JVC's copies without header after a JVC key), and the signal's time,
// and every edge, so that a press lasts as long as the signal does and a silence the durations
// themselves show ends it. Each key's release time comes from
// its protocol. Add it to the recogniser as a press observer; everything runs on the recognition
// thread.
class PressFeed : public PressObserver {
  public:
    PressFeed(const model::KeyDatabase& db, const Recognizer& recognizer, PressTracker& tracker);

    void OnDuration(Duration duration) override;
    void OnPress(const RecognisedPress& press) override;

    // No edge came for `silenceUs` after the newest duration (the capture's silence timer, a
    // receiver's timeout, the end of a stream).
    void OnSilence(uint64_t silenceUs);
    // The silence after the newest duration at which the tracker's next event falls due; 0 when it
    // is due already, UINT64_MAX when none waits.
    uint64_t SilenceUntilNextEventUs() const;
    // The long-press and double-press times of the Entries' triggers (none: the defaults).
    void SetTimes(const model::EntryTriggers* triggers) { triggers_ = triggers; }
    // The durations processed so far, summed.
    uint64_t signalTimeUs() const { return signalTimeUs_; }

  private:
    enum class Repeats : uint8_t { kNone, kNec, kSamsung, kJvc };
    struct KeyInfo {
        Repeats repeats = Repeats::kNone;
        protocols::IrCode code;
    };

    void Refresh();
    const KeyInfo* HeldKey() const;
    // The frame since the last pause, `count` durations long so far, after the newest duration.
    void CheckFrame(bool atPause);

    const model::KeyDatabase& db_;
    const Recognizer& recognizer_;
    PressTracker& tracker_;
    const model::EntryTriggers* triggers_ = nullptr;
    uint64_t keysVersion_ = UINT64_MAX;
    std::vector<KeyInfo> keys_;

    uint64_t signalTimeUs_ = 0;
    // The current frame: durations since the last pause (a mark first), and where it began.
    static constexpr size_t kFrameLimit = 40;
    protocols::Durations frame_;
    size_t frameCount_ = 0;
    uint64_t frameStartUs_ = 0;
    bool collecting_ = false;  // the current frame began while a key with repeat frames was held
};

}  // namespace zembrix::capture
