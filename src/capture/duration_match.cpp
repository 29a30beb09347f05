#include "capture/duration_match.h"

#include <algorithm>

namespace zembrix::capture {

float DurationPercent(uint32_t sample, uint32_t duration) {
    const uint32_t diff = sample > duration ? sample - duration : duration - sample;
    const double percent =
        static_cast<double>(diff) * 100.0 / static_cast<double>(static_cast<int32_t>(sample));
    return static_cast<float>(percent);
}

bool DurationMatches(uint32_t sample, uint32_t duration, int32_t tolerance) {
    return DurationPercent(sample, duration) < static_cast<float>(tolerance);
}

namespace {

bool DiffMatches(uint32_t sample, int64_t diff, int32_t tolerance) {
    const double percent =
        static_cast<double>(diff) * 100.0 / static_cast<double>(static_cast<int32_t>(sample));
    return static_cast<float>(percent) < static_cast<float>(tolerance);
}

}  // namespace

MatchRange MatchRangeFor(uint32_t sample, int32_t tolerance) {
    MatchRange range;
    if (sample == 0) return range;
    if (static_cast<int32_t>(sample) < 0) {
        range.exact = false;
        return range;
    }
    // For a positive sample the percent grows with the difference, so the matching differences
    // are 0..maxDiff. Start from the arithmetic estimate and settle on the exact float boundary.
    constexpr int64_t kLargestDiff = UINT32_MAX;
    int64_t maxDiff = std::clamp<int64_t>(static_cast<int64_t>(tolerance) * sample / 100, -1, kLargestDiff);
    while (maxDiff >= 0 && !DiffMatches(sample, maxDiff, tolerance)) --maxDiff;
    while (maxDiff < kLargestDiff && DiffMatches(sample, maxDiff + 1, tolerance)) ++maxDiff;
    if (maxDiff < 0) return range;
    range.low = maxDiff >= sample ? 0u : static_cast<uint32_t>(sample - maxDiff);
    range.high = static_cast<uint32_t>(std::min<int64_t>(int64_t{sample} + maxDiff, kLargestDiff));
    return range;
}

}  // namespace zembrix::capture
