#pragma once

#include <cstdint>

#include "capture/duration_list.h"
#include "model/key_templates.h"

namespace zembrix::actions {

// NEC's timings, built from its unit as the protocol defines them.
constexpr uint32_t kNecUnitUs = 560;
constexpr uint32_t kNecHeaderMarkUs = 16 * kNecUnitUs;  // 9000
constexpr uint32_t kNecHeaderSpaceUs = 8 * kNecUnitUs;  // 4500
constexpr uint32_t kNecRepeatSpaceUs = 4 * kNecUnitUs;  // 2250
constexpr uint32_t kNecTrailerMarkUs = kNecUnitUs;      // 560

// Within a quarter of `expected`, or half a unit for the short trailer: receivers stretch marks and
// shorten spaces by well over 100 µs.
bool NecDurationMatches(uint32_t duration, uint32_t expected);

// A learned key sends NEC frames when its code starts with NEC's 9000/4500 header. Without a
// protocol decoder this is how a key is known to "decode as NEC", so that the repeat frames a held
// button sends after it count as its repeats.
bool StartsWithNecHeader(const model::KeyTemplates& keys, int keyIndex);

// Finds NEC repeat frames (9000 mark, 2250 space, 560 mark) in a stream of durations. Fed every
// duration in order on the recognition thread; no allocation.
class NecRepeatFrameDetector {
  public:
    struct Frame {
        uint64_t startUs = 0;  // on the signal's own clock, as capture::RecognisedPress
        uint64_t endUs = 0;
    };

    // True when `duration` completed a repeat frame, which is then in `frame`.
    bool Add(capture::Duration duration, Frame& frame);

  private:
    uint64_t clockUs_ = 0;
    uint32_t previous_[2] = {0, 0};  // the two durations before, the older first
};

}  // namespace zembrix::actions
