#include "actions/nec_repeat_frame.h"

namespace zembrix::actions {

bool NecDurationMatches(uint32_t duration, uint32_t expected) {
    const uint32_t margin = expected <= kNecUnitUs ? expected / 2 : expected / 4;
    return duration + margin >= expected && duration <= expected + margin;
}

bool StartsWithNecHeader(const model::KeyTemplates& keys, int keyIndex) {
    if (keyIndex < 0 || keyIndex >= keys.keyCount() || keys.sampleCounts[keyIndex] < 2) return false;
    const uint32_t* samples = keys.samples.data() + keys.sampleStarts[keyIndex];
    return NecDurationMatches(samples[0], kNecHeaderMarkUs) &&
           NecDurationMatches(samples[1], kNecHeaderSpaceUs);
}

bool NecRepeatFrameDetector::Add(capture::Duration duration, Frame& frame) {
    clockUs_ += duration;
    const bool found = NecDurationMatches(previous_[0], kNecHeaderMarkUs) &&
                       NecDurationMatches(previous_[1], kNecRepeatSpaceUs) &&
                       NecDurationMatches(duration, kNecTrailerMarkUs);
    if (found) {
        frame.endUs = clockUs_;
        frame.startUs = clockUs_ - previous_[0] - previous_[1] - duration;
    }
    previous_[0] = previous_[1];
    previous_[1] = duration;
    return found;
}

}  // namespace zembrix::actions
