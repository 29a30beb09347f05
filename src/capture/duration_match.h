#pragma once

#include <cstdint>

namespace zembrix::capture {

// The one rule for "a received duration matches a learned sample": the difference, in percent of
// the sample, strictly below the tolerance. The percent is taken in floating point and rounded to
// single precision, so the boundary falls exactly where learned keys have always expected it; a
// sample of 0 gives no finite percent and never matches.
float DurationPercent(uint32_t sample, uint32_t duration);
bool DurationMatches(uint32_t sample, uint32_t duration, int32_t tolerance);

// The durations that match one sample, as a closed range, so the hot path compares integers
// only. Built from DurationMatches itself; `exact` is false for the samples whose match set is not
// one range (those of 2^31 µs and more, which the rule reads as negative), and then the caller
// must ask DurationMatches.
struct MatchRange {
    uint32_t low = 1;
    uint32_t high = 0;  // low > high: nothing matches
    bool exact = true;

    bool Contains(uint32_t duration) const { return duration >= low && duration <= high; }
};
MatchRange MatchRangeFor(uint32_t sample, int32_t tolerance);

}  // namespace zembrix::capture
