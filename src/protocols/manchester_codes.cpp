#include "protocols/manchester_codes.h"

#include <vector>

namespace zembrix::protocols {
namespace {

constexpr uint32_t kRc5Unit = 889;
constexpr uint32_t kRc5Bits = 14;  // two start bits, toggle, 5 address, 6 command

constexpr uint32_t kRc6Unit = 444;
constexpr uint32_t kRc6LeaderMark = 6 * kRc6Unit;
constexpr uint32_t kRc6LeaderSpace = 2 * kRc6Unit;
constexpr uint32_t kRc6Mode0Bits = 16;
constexpr uint32_t kRc6Mode6Bits = 32;
constexpr uint32_t kMceCustomer = 0x800F;
constexpr uint32_t kMceToggle = 0x8000;  // in the command half

// A frame as half-bit levels (true: mark), each duration a whole number of units within half a
// unit, that number of units appended to `nominal`; nothing when a duration is not.
std::optional<std::vector<bool>> Levels(DurationSpan frame, uint32_t unit, bool leadingSpace,
                                        Durations& nominal) {
    std::vector<bool> levels;
    if (leadingSpace) levels.push_back(false);
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint32_t units = (frame[i] + unit / 2) / unit;
        if (units == 0 || units > 6 || !EqMargin(frame[i], units * unit, unit / 2)) return std::nullopt;
        levels.insert(levels.end(), units, i % 2 == 0);
        nominal.push_back(units * unit);
    }
    return levels;
}

// Reads `count` bi-phase bits from `levels` at `pos`; `oneIsMarkFirst` says which half pair is 1.
bool ReadBits(const std::vector<bool>& levels, size_t& pos, uint32_t count, bool oneIsMarkFirst,
              uint32_t& value) {
    for (uint32_t i = 0; i < count; ++i, pos += 2) {
        if (pos + 1 >= levels.size() || levels[pos] == levels[pos + 1]) return false;
        value = value << 1 | (levels[pos] == oneIsMarkFirst ? 1 : 0);
    }
    return true;
}

// The frame's end: only the idle line may follow.
bool OnlySpaceFrom(const std::vector<bool>& levels, size_t pos) {
    for (; pos < levels.size(); ++pos)
        if (levels[pos]) return false;
    return true;
}

void WriteBits(SignalWriter& out, uint32_t unit, uint32_t count, uint32_t value, bool oneIsMarkFirst) {
    for (uint32_t i = count; i-- > 0;) {
        const bool markFirst = (((value >> i) & 1) != 0) == oneIsMarkFirst;
        if (markFirst) {
            out.Mark(unit);
            out.Space(unit);
        } else {
            out.Space(unit);
            out.Mark(unit);
        }
    }
}

}  // namespace

std::optional<FrameReading> DecodeRc5Frame(DurationSpan frame) {
    // 28 half bits make at least 14 durations (each bit changes level once) and at most 27.
    if (frame.size() < kRc5Bits || frame.size() >= 2 * kRc5Bits) return std::nullopt;
    // The first half of the first start bit is a space: the idle line before the frame.
    Durations nominal;
    std::optional<std::vector<bool>> levels = Levels(frame, kRc5Unit, true, nominal);
    if (!levels) return std::nullopt;
    // A 0 as last bit ends in a space the receiver never reports.
    if (levels->size() % 2 == 1) levels->push_back(false);
    if (levels->size() != 2 * kRc5Bits) return std::nullopt;
    size_t pos = 0;
    uint32_t bits = 0;
    if (!ReadBits(*levels, pos, kRc5Bits, false, bits) || (bits >> 13) != 1) return std::nullopt;
    const uint32_t field = (bits >> 12) & 1;
    const uint32_t address = (bits >> 6) & 0x1F;
    const uint32_t command = bits & 0x3F;
    // The second start bit is the inverted seventh command bit in RC5X.
    if (field == 1) return FrameReading{{IrCode{"RC5", address, command}, false}, std::move(nominal)};
    return FrameReading{{IrCode{"RC5X", address, command | 0x40}, false}, std::move(nominal)};
}

std::optional<FrameReading> DecodeRc6Frame(DurationSpan frame) {
    if (frame.size() < 3 || !EqMargin(frame[0], kRc6LeaderMark, kRc6Unit) ||
        !EqMargin(frame[1], kRc6LeaderSpace, kRc6Unit / 2))
        return std::nullopt;
    Durations nominal = {kRc6LeaderMark, kRc6LeaderSpace};
    std::optional<std::vector<bool>> levels = Levels(frame.subspan(2), kRc6Unit, false, nominal);
    if (!levels) return std::nullopt;
    size_t pos = 0;
    uint32_t header = 0;
    // Start bit 1, three mode bits.
    if (!ReadBits(*levels, pos, 4, true, header) || (header >> 3) != 1) return std::nullopt;
    const uint32_t mode = header & 7;
    // The trailer (toggle) bit lasts two units per half.
    if (pos + 3 >= levels->size() || (*levels)[pos] != (*levels)[pos + 1] ||
        (*levels)[pos + 2] != (*levels)[pos + 3] || (*levels)[pos] == (*levels)[pos + 2])
        return std::nullopt;
    pos += 4;
    const uint32_t bits = mode == 0 ? kRc6Mode0Bits : mode == 6 ? kRc6Mode6Bits : 0;
    if (bits == 0) return std::nullopt;
    levels->resize(std::max(levels->size(), pos + 2 * bits), false);
    uint32_t data = 0;
    if (!ReadBits(*levels, pos, bits, true, data) || !OnlySpaceFrom(*levels, pos)) return std::nullopt;
    if (mode == 0) return FrameReading{{IrCode{"RC6", data >> 8, data & 0xFF}, false}, std::move(nominal)};
    if (data >> 16 != kMceCustomer) return std::nullopt;
    return FrameReading{{IrCode{"RC6MCE", kMceCustomer, data & 0xFFFF & ~kMceToggle}, false},
                        std::move(nominal)};
}

std::optional<Durations> EncodeManchesterCode(const IrCode& code) {
    const uint32_t a = code.address;
    const uint32_t c = code.command;
    SignalWriter out;
    if (code.protocol == "RC5" || code.protocol == "RC5X") {
        const bool extended = code.protocol == "RC5X";
        // RC5X commands are 64-127; files that give them as 0-63 mean the same ones.
        if (a > 0x1F || c > (extended ? 0x7Fu : 0x3Fu)) return std::nullopt;
        const uint32_t field = extended ? 0 : 1;
        WriteBits(out, kRc5Unit, kRc5Bits, 1u << 13 | field << 12 | a << 6 | (c & 0x3F), false);
        return out.Finish();
    }
    if (code.protocol == "RC6" || code.protocol == "RC6MCE") {
        const bool mce = code.protocol == "RC6MCE";
        if (mce ? (a != kMceCustomer || c > 0xFFFF || (c & kMceToggle) != 0) : (a > 0xFF || c > 0xFF))
            return std::nullopt;
        out.Mark(kRc6LeaderMark);
        out.Space(kRc6LeaderSpace);
        WriteBits(out, kRc6Unit, 4, mce ? 0b1110 : 0b1000, true);
        out.Space(2 * kRc6Unit);  // trailer bit 0: space then mark, double length
        out.Mark(2 * kRc6Unit);
        if (mce)
            WriteBits(out, kRc6Unit, kRc6Mode6Bits, a << 16 | c, true);
        else
            WriteBits(out, kRc6Unit, kRc6Mode0Bits, a << 8 | c, true);
        return out.Finish();
    }
    return std::nullopt;
}

}  // namespace zembrix::protocols
