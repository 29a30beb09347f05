#pragma once

#include <cstdint>
#include <vector>

#include "capture/duration_list.h"

namespace zembrix::capture {

// Turns a kernel receiver's mode2 samples into the durations between edges, as the serial line's
// timing gives them. Adjacent samples of one kind are merged (drivers split long spaces), so a
// duration is known only when the next kind begins: a pulse ends with the following space or
// timeout. A timeout is the silence since the last edge; a space after it is the whole gap,
// measured from the same edge, so it replaces the timeout's value. An overflow means samples were
// lost: what was pending is dropped and the loss is reported in its place. Frequency reports and
// unknown kinds carry no edge and are skipped.
class LircSampleDecoder {
  public:
    struct Event {
        enum class Kind { kDuration, kLost };
        Kind kind = Kind::kDuration;
        Duration duration = 0;

        bool operator==(const Event&) const = default;
    };

    // Appends the events that `sample` completes to `events`.
    void Decode(uint32_t sample, std::vector<Event>& events);

  private:
    enum class Pending { kNone, kPulse, kSpace, kSilence };

    void Flush(std::vector<Event>& events);

    Pending pending_ = Pending::kNone;
    uint64_t value_ = 0;
};

}  // namespace zembrix::capture
