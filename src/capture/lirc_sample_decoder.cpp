#include "capture/lirc_sample_decoder.h"

#include <linux/lirc.h>

#include <algorithm>
#include <limits>

namespace zembrix::capture {

void LircSampleDecoder::Flush(std::vector<Event>& events) {
    if (pending_ != Pending::kNone) {
        const uint64_t limit = std::numeric_limits<Duration>::max();
        events.push_back({Event::Kind::kDuration, static_cast<Duration>(std::min(value_, limit))});
    }
    pending_ = Pending::kNone;
    value_ = 0;
}

void LircSampleDecoder::Decode(uint32_t sample, std::vector<Event>& events) {
    const uint32_t value = LIRC_VALUE(sample);
    switch (LIRC_MODE2(sample)) {
        case LIRC_MODE2_PULSE:
            if (pending_ != Pending::kPulse) Flush(events);
            pending_ = Pending::kPulse;
            value_ += value;
            break;
        case LIRC_MODE2_SPACE:
            if (pending_ == Pending::kPulse) Flush(events);
            if (pending_ == Pending::kSilence) {
                value_ = std::max<uint64_t>(value_, value);
            } else {
                value_ += value;
            }
            pending_ = Pending::kSpace;
            break;
        case LIRC_MODE2_TIMEOUT:
            if (pending_ == Pending::kPulse) Flush(events);
            value_ = std::max<uint64_t>(value_, value);
            pending_ = Pending::kSilence;
            break;
        case LIRC_MODE2_OVERFLOW:
            pending_ = Pending::kNone;
            value_ = 0;
            events.push_back({Event::Kind::kLost, 0});
            break;
        default:
            break;
    }
}

}  // namespace zembrix::capture
