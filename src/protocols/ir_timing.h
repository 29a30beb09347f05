#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zembrix::protocols {

// Durations in µs, alternating mark (carrier on) and space, starting with a mark.
using Durations = std::vector<uint32_t>;
using DurationSpan = std::span<const uint32_t>;

// A space this long ends a frame: longer than any space inside a frame of the protocols known here
// (the longest is Kaseikyo's and NEC's header space of 4.5 ms), shorter than any pause between frames.
constexpr uint32_t kFramePauseUs = 8000;

// Whether `duration` lies within `margin` of `expected` (the kernel decoders' one match rule).
constexpr bool EqMargin(uint32_t duration, uint32_t expected, uint32_t margin) {
    return duration + margin >= expected && duration <= expected + margin;
}

// Builds a signal mark by mark; two marks or two spaces in a row become one duration, as the
// receiver would see them.
class SignalWriter {
  public:
    void Mark(uint32_t us) { Add(us, true); }
    void Space(uint32_t us) { Add(us, false); }
    // The signal so far, less any space at its end (a signal ends with its last mark).
    Durations Finish();

  private:
    void Add(uint32_t us, bool mark);

    Durations durations_;
};

// The frames of `signal`: the runs of durations between pauses of at least kFramePauseUs. Each
// frame starts and ends with a mark; a space before the first mark is dropped.
std::vector<DurationSpan> SplitFrames(DurationSpan signal);

}  // namespace zembrix::protocols
