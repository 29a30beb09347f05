#include "protocols/rcmm_code.h"

namespace zembrix::protocols {
namespace {

// Times in 1/36 ms (one carrier period at 36 kHz) units, given in µs.
constexpr uint32_t kRcmmHeaderMark = 417;
constexpr uint32_t kRcmmHeaderSpace = 278;
constexpr uint32_t kRcmmBitMark = 167;
// The space after each bit mark: 00, 01, 10, 11.
constexpr uint32_t kRcmmSpaces[4] = {278, 444, 611, 778};
constexpr uint32_t kRcmmMargin = 83;
// A receiver lengthens marks and shortens spaces alike; a bit's mark and space together keep their
// length, and the symbols differ by 167 µs in it.
constexpr uint32_t kRcmmMarkMargin = 120;

struct RcmmVariant {
    const char* name;
    uint32_t bits;
    uint32_t commandBits;
};
constexpr RcmmVariant kVariants[] = {{"RCMM12", 12, 8}, {"RCMM24", 24, 16}, {"RCMM32", 32, 16}};

}  // namespace

std::optional<FrameReading> DecodeRcmmFrame(DurationSpan frame) {
    if (frame.size() < 3 || !EqMargin(frame[0], kRcmmHeaderMark, kRcmmMarkMargin) ||
        !EqMargin(frame[0] + frame[1], kRcmmHeaderMark + kRcmmHeaderSpace, kRcmmMargin))
        return std::nullopt;
    const size_t pairs = (frame.size() - 3) / 2;
    for (const RcmmVariant& variant : kVariants) {
        if (pairs != variant.bits / 2 || frame.size() != 3 + 2 * pairs) continue;
        uint32_t value = 0;
        Durations nominal = {kRcmmHeaderMark, kRcmmHeaderSpace};
        for (size_t i = 0; i < pairs; ++i) {
            const uint32_t mark = frame[2 + 2 * i];
            if (!EqMargin(mark, kRcmmBitMark, kRcmmMarkMargin)) return std::nullopt;
            int symbol = -1;
            for (int s = 0; s < 4; ++s)
                if (EqMargin(mark + frame[3 + 2 * i], kRcmmBitMark + kRcmmSpaces[s], kRcmmMargin)) symbol = s;
            if (symbol < 0) return std::nullopt;
            value = value << 2 | static_cast<uint32_t>(symbol);
            nominal.push_back(kRcmmBitMark);
            nominal.push_back(kRcmmSpaces[symbol]);
        }
        if (!EqMargin(frame.back(), kRcmmBitMark, kRcmmMarkMargin)) return std::nullopt;
        nominal.push_back(kRcmmBitMark);
        const uint32_t mask = (1u << variant.commandBits) - 1;
        return FrameReading{{IrCode{variant.name, value >> variant.commandBits, value & mask}, false},
                            std::move(nominal)};
    }
    return std::nullopt;
}

std::optional<Durations> EncodeRcmmCode(const IrCode& code) {
    for (const RcmmVariant& variant : kVariants) {
        if (code.protocol != variant.name) continue;
        const uint32_t addressBits = variant.bits - variant.commandBits;
        if (code.address >= (1u << addressBits) || code.command >= (1u << variant.commandBits))
            return std::nullopt;
        const uint32_t value = code.address << variant.commandBits | code.command;
        SignalWriter out;
        out.Mark(kRcmmHeaderMark);
        out.Space(kRcmmHeaderSpace);
        for (uint32_t i = variant.bits; i >= 2; i -= 2) {
            out.Mark(kRcmmBitMark);
            out.Space(kRcmmSpaces[(value >> (i - 2)) & 3]);
        }
        out.Mark(kRcmmBitMark);
        return out.Finish();
    }
    return std::nullopt;
}

}  // namespace zembrix::protocols
