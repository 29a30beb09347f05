#include "protocols/toggle_bit.h"

#include <algorithm>
#include <vector>

namespace zembrix::protocols {
namespace {

constexpr uint32_t kRc5Unit = 889;
constexpr uint32_t kRc6Unit = 444;
// In half-bit units: RC5's toggle is its third bit (the first half of the first start bit is the
// idle line). RC6's trailer bit follows the start bit and three mode bits behind the leader, each
// of its halves two units long; RC6 MCE keeps that bit at 0 and flips the top bit of the command.
constexpr size_t kRc5ToggleAt = 4;
constexpr size_t kRc6TrailerAt = 8;
constexpr size_t kRc6MceToggleAt = 12 + 2 * 16;

struct LevelFrame {
    std::vector<bool> levels;  // half-bit levels, true: mark
    int32_t bias[2] = {0, 0};  // the frame's average offset of marks [1] and spaces [0] from whole units
};

// The frame's half-bit levels, each duration a whole number of units within half a unit.
std::optional<LevelFrame> ToLevels(DurationSpan frame, uint32_t unit, bool leadingSpace) {
    LevelFrame out;
    if (leadingSpace) out.levels.push_back(false);
    int64_t offset[2] = {0, 0};
    int64_t count[2] = {0, 0};
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint32_t units = (frame[i] + unit / 2) / unit;
        if (units == 0 || units > 6 || !EqMargin(frame[i], units * unit, unit / 2)) return std::nullopt;
        const bool mark = i % 2 == 0;
        out.levels.insert(out.levels.end(), units, mark);
        offset[mark] += static_cast<int64_t>(frame[i]) - static_cast<int64_t>(units * unit);
        ++count[mark];
    }
    for (int kind = 0; kind < 2; ++kind)
        if (count[kind] != 0) out.bias[kind] = static_cast<int32_t>(offset[kind] / count[kind]);
    return out;
}

// Appends the levels as durations: each run of one level its units' length plus the frame's bias.
void AppendRuns(const LevelFrame& frame, size_t from, uint32_t unit, Durations& out) {
    const std::vector<bool>& levels = frame.levels;
    for (size_t i = from; i < levels.size();) {
        size_t j = i;
        while (j < levels.size() && levels[j] == levels[i]) ++j;
        const int64_t length = static_cast<int64_t>((j - i) * unit) + frame.bias[levels[i] ? 1 : 0];
        out.push_back(static_cast<uint32_t>(std::max<int64_t>(length, 1)));
        i = j;
    }
}

// Swaps the two halves of the bi-phase bit at `at`, each `width` levels wide.
bool FlipBit(std::vector<bool>& levels, size_t at, size_t width) {
    if (at + 2 * width > levels.size()) return false;
    std::rotate(levels.begin() + static_cast<std::ptrdiff_t>(at),
                levels.begin() + static_cast<std::ptrdiff_t>(at + width),
                levels.begin() + static_cast<std::ptrdiff_t>(at + 2 * width));
    return true;
}

// The frame with its toggle flipped; nothing when it has none.
std::optional<Durations> FlipFrame(DurationSpan frame) {
    const std::optional<DecodedFrame> decoded = DecodeFrame(frame);
    if (!decoded || !HasToggleBit(decoded->code.protocol)) return std::nullopt;
    Durations out;
    if (decoded->code.protocol == "RC5" || decoded->code.protocol == "RC5X") {
        std::optional<LevelFrame> levels = ToLevels(frame, kRc5Unit, true);
        if (!levels || !FlipBit(levels->levels, kRc5ToggleAt, 1)) return std::nullopt;
        AppendRuns(*levels, 1, kRc5Unit, out);
        return out;
    }
    std::optional<LevelFrame> levels = ToLevels(frame.subspan(2), kRc6Unit, false);
    const bool mce = decoded->code.protocol == "RC6MCE";
    if (!levels || !FlipBit(levels->levels, mce ? kRc6MceToggleAt : kRc6TrailerAt, mce ? 1 : 2))
        return std::nullopt;
    out = {frame[0], frame[1]};
    AppendRuns(*levels, 0, kRc6Unit, out);
    return out;
}

}  // namespace

bool HasToggleBit(const std::string& protocol) {
    return protocol == "RC5" || protocol == "RC5X" || protocol == "RC6" || protocol == "RC6MCE";
}

std::optional<Durations> WithToggleFlipped(DurationSpan signal) {
    Durations out;
    bool flipped = false;
    size_t start = 0;
    auto frameEnd = [&](size_t end) {
        const DurationSpan frame = signal.subspan(start, end - start);
        if (std::optional<Durations> twin = FlipFrame(frame)) {
            out.insert(out.end(), twin->begin(), twin->end());
            flipped = true;
        } else {
            out.insert(out.end(), frame.begin(), frame.end());
        }
    };
    // Frames are the runs between pauses, a mark first; what does not start with a mark is copied.
    for (size_t i = 1; i < signal.size(); i += 2) {
        if (signal[i] < kFramePauseUs) continue;
        frameEnd(i);
        out.push_back(signal[i]);
        start = i + 1;
    }
    if (start < signal.size()) frameEnd(signal.size());
    if (!flipped) return std::nullopt;
    return out;
}

}  // namespace zembrix::protocols
