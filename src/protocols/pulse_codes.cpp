#include "protocols/pulse_codes.h"

namespace zembrix::protocols {
namespace {

// Pulse-distance timing: every bit is a mark of bitMark and a space that says 0 or 1; a stop mark
// ends the frame.
struct PulseDistance {
    uint32_t headerMark = 0;  // 0: no header
    uint32_t headerSpace = 0;
    uint32_t headerMargin = 0;
    uint32_t bitMark = 0;
    uint32_t zeroSpace = 0;
    uint32_t oneSpace = 0;
    uint32_t margin = 0;
    bool lsbFirst = true;
};

// NEC: 562.5 µs units.
constexpr uint32_t kNecUnit = 5625;  // tenths of a µs
constexpr uint32_t NecUnits(uint32_t n) { return (n * kNecUnit + 5) / 10; }
constexpr PulseDistance kNec{NecUnits(16), NecUnits(8), NecUnits(2),     NecUnits(1),
                             NecUnits(1),  NecUnits(3), NecUnits(1) / 2, true};
constexpr uint32_t kNecRepeatSpace = NecUnits(4);
constexpr uint32_t kNecBits = 32;
constexpr uint32_t kNec42Bits = 42;

// Pioneer: NEC's bits behind a shorter header (8.5 ms), sent on 40 kHz.
constexpr uint32_t kPioneerUnit = 530;
constexpr PulseDistance kPioneer{
    8500, 4250, 2 * kPioneerUnit, kPioneerUnit, kPioneerUnit, 3 * kPioneerUnit, kPioneerUnit / 2, true};

// Samsung32: 560 µs units behind a 4.5/4.5 ms header.
constexpr uint32_t kSamsungUnit = 560;
constexpr PulseDistance kSamsung{8 * kSamsungUnit, 8 * kSamsungUnit, 2 * kSamsungUnit, kSamsungUnit,
                                 kSamsungUnit,     3 * kSamsungUnit, kSamsungUnit / 2, true};

// JVC: 527 µs units; repeats are the same 16 bits without the header.
constexpr uint32_t kJvcUnit = 527;
constexpr PulseDistance kJvc{16 * kJvcUnit, 8 * kJvcUnit, 2 * kJvcUnit, kJvcUnit,
                             kJvcUnit,      3 * kJvcUnit, kJvcUnit / 2, true};

// Kaseikyo (Panasonic and the makers it licensed): 432 µs units, 48 bits.
constexpr uint32_t kKaseikyoUnit = 432;
constexpr PulseDistance kKaseikyo{8 * kKaseikyoUnit, 4 * kKaseikyoUnit, 2 * kKaseikyoUnit, kKaseikyoUnit,
                                  kKaseikyoUnit,     3 * kKaseikyoUnit, kKaseikyoUnit / 2, true};
constexpr uint32_t kKaseikyoBits = 48;

// RCA: 500 µs units, 24 bits most significant first, 56 kHz.
constexpr uint32_t kRcaUnit = 500;
constexpr PulseDistance kRca{8 * kRcaUnit, 8 * kRcaUnit, 2 * kRcaUnit, kRcaUnit,
                             2 * kRcaUnit, 4 * kRcaUnit, kRcaUnit / 2, false};
constexpr uint32_t kRcaBits = 24;

// Sharp: 40 µs units, no header; the frame is sent again 40 ms later with the command inverted.
constexpr uint32_t kSharpUnit = 40;
constexpr PulseDistance kSharp{0,   0, 0, 8 * kSharpUnit, 17 * kSharpUnit, 42 * kSharpUnit, 6 * kSharpUnit,
                               true};
constexpr uint32_t kSharpBits = 15;
constexpr uint32_t kSharpEchoSpace = 1000 * kSharpUnit;

// Sony SIRC: 600 µs units; a bit is a mark of 1 (0) or 2 (1) units and a space of one.
constexpr uint32_t kSircUnit = 600;
constexpr uint32_t kSircHeaderMark = 4 * kSircUnit;
constexpr uint32_t kSircMargin = kSircUnit / 2;

uint32_t HeaderLength(const PulseDistance& timing) { return timing.headerMark == 0 ? 0 : 2; }

// The bits of a pulse-distance frame, with the durations the protocol sends for them in `nominal`;
// nothing when a duration does not fit or the frame does not hold exactly `bits` bits.
std::optional<uint64_t> ReadPulseDistance(DurationSpan frame, const PulseDistance& timing, uint32_t bits,
                                          Durations& nominal) {
    const uint32_t header = HeaderLength(timing);
    if (frame.size() != header + 2 * bits + 1) return std::nullopt;
    if (header != 0 && (!EqMargin(frame[0], timing.headerMark, timing.headerMargin) ||
                        !EqMargin(frame[1], timing.headerSpace, timing.headerMargin)))
        return std::nullopt;
    nominal.clear();
    if (header != 0) nominal = {timing.headerMark, timing.headerSpace};
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        const uint32_t mark = frame[header + 2 * i];
        const uint32_t space = frame[header + 2 * i + 1];
        if (!EqMargin(mark, timing.bitMark, timing.margin)) return std::nullopt;
        uint64_t bit = 0;
        if (EqMargin(space, timing.oneSpace, timing.margin))
            bit = 1;
        else if (!EqMargin(space, timing.zeroSpace, timing.margin))
            return std::nullopt;
        nominal.push_back(timing.bitMark);
        nominal.push_back(bit != 0 ? timing.oneSpace : timing.zeroSpace);
        if (timing.lsbFirst)
            value |= bit << i;
        else
            value = (value << 1) | bit;
    }
    if (!EqMargin(frame[header + 2 * bits], timing.bitMark, timing.margin)) return std::nullopt;
    nominal.push_back(timing.bitMark);
    return value;
}

void WritePulseDistance(SignalWriter& out, const PulseDistance& timing, uint32_t bits, uint64_t value) {
    if (timing.headerMark != 0) {
        out.Mark(timing.headerMark);
        out.Space(timing.headerSpace);
    }
    for (uint32_t i = 0; i < bits; ++i) {
        const uint32_t shift = timing.lsbFirst ? i : bits - 1 - i;
        out.Mark(timing.bitMark);
        out.Space(((value >> shift) & 1) != 0 ? timing.oneSpace : timing.zeroSpace);
    }
    out.Mark(timing.bitMark);
}

Durations PulseDistanceFrame(const PulseDistance& timing, uint32_t bits, uint64_t value) {
    SignalWriter out;
    WritePulseDistance(out, timing, bits, value);
    return out.Finish();
}

uint32_t Bits(uint64_t value, uint32_t shift, uint32_t count) {
    return static_cast<uint32_t>((value >> shift) & ((uint64_t{1} << count) - 1));
}

bool Fits(uint32_t value, uint32_t bits) { return bits >= 32 || value < (uint32_t{1} << bits); }

FrameReading Code(const char* protocol, uint32_t address, uint32_t command, Durations nominal,
                  bool repeat = false) {
    return FrameReading{DecodedFrame{IrCode{protocol, address, command}, repeat}, std::move(nominal)};
}

uint32_t Parity4(uint32_t value) {
    uint32_t parity = 0;
    for (; value != 0; value >>= 4) parity ^= value & 0xF;
    return parity;
}

}  // namespace

std::optional<FrameReading> DecodeNecFrame(DurationSpan frame) {
    if (frame.size() == 3 && EqMargin(frame[0], kNec.headerMark, kNec.headerMargin) &&
        EqMargin(frame[1], kNecRepeatSpace, kNec.headerMargin) &&
        EqMargin(frame[2], kNec.bitMark, kNec.margin))
        return Code("NEC", 0, 0, {kNec.headerMark, kNecRepeatSpace, kNec.bitMark}, true);
    Durations nominal;
    if (const std::optional<uint64_t> bits = ReadPulseDistance(frame, kNec, kNecBits, nominal)) {
        const uint32_t address = Bits(*bits, 0, 8);
        const uint32_t command = Bits(*bits, 16, 8);
        if (Bits(*bits, 8, 8) == (~address & 0xFF) && Bits(*bits, 24, 8) == (~command & 0xFF))
            return Code("NEC", address, command, std::move(nominal));
        return Code("NECext", Bits(*bits, 0, 16), Bits(*bits, 16, 16), std::move(nominal));
    }
    if (const std::optional<uint64_t> bits = ReadPulseDistance(frame, kNec, kNec42Bits, nominal)) {
        const uint32_t address = Bits(*bits, 0, 13);
        const uint32_t command = Bits(*bits, 26, 8);
        if (Bits(*bits, 13, 13) == (~address & 0x1FFF) && Bits(*bits, 34, 8) == (~command & 0xFF))
            return Code("NEC42", address, command, std::move(nominal));
        return Code("NEC42ext", Bits(*bits, 0, 26), Bits(*bits, 26, 16), std::move(nominal));
    }
    return std::nullopt;
}

// Pioneer's frames differ from NEC's only in a 6 % shorter unit: which of the two a frame fits
// more closely tells them apart.
std::optional<FrameReading> DecodePioneerFrame(DurationSpan frame) {
    Durations nominal;
    const std::optional<uint64_t> bits = ReadPulseDistance(frame, kPioneer, kNecBits, nominal);
    if (!bits || Bits(*bits, 0, 8) != (~Bits(*bits, 8, 8) & 0xFF) ||
        Bits(*bits, 16, 8) != (~Bits(*bits, 24, 8) & 0xFF))
        return std::nullopt;
    return Code("Pioneer", Bits(*bits, 0, 8), Bits(*bits, 16, 8), std::move(nominal));
}

std::optional<FrameReading> DecodeSamsungFrame(DurationSpan frame) {
    // Samsung's repeat frame: the header, one 1 bit and the stop mark.
    if (frame.size() == 5 && EqMargin(frame[0], kSamsung.headerMark, kSamsung.headerMargin) &&
        EqMargin(frame[1], kSamsung.headerSpace, kSamsung.headerMargin) &&
        EqMargin(frame[2], kSamsung.bitMark, kSamsung.margin) &&
        EqMargin(frame[3], kSamsung.oneSpace, kSamsung.margin) &&
        EqMargin(frame[4], kSamsung.bitMark, kSamsung.margin))
        return Code("Samsung32", 0, 0,
                    {kSamsung.headerMark, kSamsung.headerSpace, kSamsung.bitMark, kSamsung.oneSpace,
                     kSamsung.bitMark},
                    true);
    Durations nominal;
    const std::optional<uint64_t> bits = ReadPulseDistance(frame, kSamsung, 32, nominal);
    if (!bits) return std::nullopt;
    const uint32_t address = Bits(*bits, 0, 8);
    const uint32_t command = Bits(*bits, 16, 8);
    if (Bits(*bits, 8, 8) != address || Bits(*bits, 24, 8) != (~command & 0xFF)) return std::nullopt;
    return Code("Samsung32", address, command, std::move(nominal));
}

std::optional<FrameReading> DecodeJvcFrame(DurationSpan frame) {
    Durations nominal;
    if (const std::optional<uint64_t> bits = ReadPulseDistance(frame, kJvc, 16, nominal))
        return Code("JVC", Bits(*bits, 0, 8), Bits(*bits, 8, 8), std::move(nominal));
    PulseDistance repeat = kJvc;
    repeat.headerMark = 0;
    if (const std::optional<uint64_t> bits = ReadPulseDistance(frame, repeat, 16, nominal))
        return Code("JVC", Bits(*bits, 0, 8), Bits(*bits, 8, 8), std::move(nominal), true);
    return std::nullopt;
}

// Bytes 0-1 the maker's code, byte 2 its parity and genre 1, byte 3 genre 2 and the command's low
// nibble, byte 4 the rest of the command and the id, byte 5 the parity of bytes 2-4. Flipper's
// address holds id << 24 | maker << 8 | genre1 << 4 | genre2.
std::optional<FrameReading> DecodeKaseikyoFrame(DurationSpan frame) {
    Durations nominal;
    const std::optional<uint64_t> bits = ReadPulseDistance(frame, kKaseikyo, kKaseikyoBits, nominal);
    if (!bits) return std::nullopt;
    const uint32_t maker = Bits(*bits, 0, 16);
    const uint32_t b2 = Bits(*bits, 16, 8), b3 = Bits(*bits, 24, 8), b4 = Bits(*bits, 32, 8);
    if ((b2 & 0xF) != Parity4(maker) || Bits(*bits, 40, 8) != (b2 ^ b3 ^ b4)) return std::nullopt;
    const uint32_t address = (b4 >> 6) << 24 | maker << 8 | (b2 >> 4) << 4 | (b3 & 0xF);
    return Code("Kaseikyo", address, (b3 >> 4) | (b4 & 0x3F) << 4, std::move(nominal));
}

std::optional<FrameReading> DecodeRcaFrame(DurationSpan frame) {
    Durations nominal;
    const std::optional<uint64_t> bits = ReadPulseDistance(frame, kRca, kRcaBits, nominal);
    if (!bits) return std::nullopt;
    const uint32_t address = Bits(*bits, 20, 4);
    const uint32_t command = Bits(*bits, 12, 8);
    if (Bits(*bits, 8, 4) != (~address & 0xF) || Bits(*bits, 0, 8) != (~command & 0xFF)) return std::nullopt;
    return Code("RCA", address, command, std::move(nominal));
}

// Address 5 bits, command 8, expansion 1, check 0; the echo frame has the command and both last
// bits inverted and decodes to the same code.
std::optional<FrameReading> DecodeSharpFrame(DurationSpan frame) {
    Durations nominal;
    const std::optional<uint64_t> bits = ReadPulseDistance(frame, kSharp, kSharpBits, nominal);
    if (!bits) return std::nullopt;
    const uint32_t tail = Bits(*bits, 13, 2);
    if (tail == 0b01) return Code("Sharp", Bits(*bits, 0, 5), Bits(*bits, 5, 8), std::move(nominal));
    if (tail == 0b10) return Code("Sharp", Bits(*bits, 0, 5), ~Bits(*bits, 5, 8) & 0xFF, std::move(nominal));
    return std::nullopt;
}

std::optional<FrameReading> DecodeSircFrame(DurationSpan frame) {
    if (frame.size() < 2 || !EqMargin(frame[0], kSircHeaderMark, kSircMargin) ||
        !EqMargin(frame[1], kSircUnit, kSircMargin) || frame.size() % 2 != 1)
        return std::nullopt;
    const size_t count = (frame.size() - 1) / 2;
    if (count != 12 && count != 15 && count != 20) return std::nullopt;
    Durations nominal = {kSircHeaderMark, kSircUnit};
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t mark = frame[2 + 2 * i];
        if (i + 1 < count && !EqMargin(frame[3 + 2 * i], kSircUnit, kSircMargin)) return std::nullopt;
        if (EqMargin(mark, 2 * kSircUnit, kSircMargin))
            value |= 1u << i;
        else if (!EqMargin(mark, kSircUnit, kSircMargin))
            return std::nullopt;
        nominal.push_back(((value >> i) & 1) != 0 ? 2 * kSircUnit : kSircUnit);
        if (i + 1 < count) nominal.push_back(kSircUnit);
    }
    const char* name = count == 12 ? "SIRC" : count == 15 ? "SIRC15" : "SIRC20";
    return Code(name, Bits(value, 7, static_cast<uint32_t>(count) - 7), Bits(value, 0, 7),
                std::move(nominal));
}

std::optional<Durations> EncodePulseCode(const IrCode& code) {
    const std::string& name = code.protocol;
    const uint32_t a = code.address;
    const uint32_t c = code.command;
    if (name == "NEC" || name == "Pioneer") {
        if (!Fits(a, 8) || !Fits(c, 8)) return std::nullopt;
        const uint64_t value = a | (~a & 0xFF) << 8 | c << 16 | uint64_t{~c & 0xFF} << 24;
        return PulseDistanceFrame(name == "NEC" ? kNec : kPioneer, kNecBits, value);
    }
    if (name == "NECext") {
        if (!Fits(a, 16) || !Fits(c, 16)) return std::nullopt;
        return PulseDistanceFrame(kNec, kNecBits, a | uint64_t{c} << 16);
    }
    if (name == "NEC42") {
        if (!Fits(a, 13) || !Fits(c, 8)) return std::nullopt;
        const uint64_t value =
            a | uint64_t{~a & 0x1FFF} << 13 | uint64_t{c} << 26 | uint64_t{~c & 0xFF} << 34;
        return PulseDistanceFrame(kNec, kNec42Bits, value);
    }
    if (name == "NEC42ext") {
        if (!Fits(a, 26) || !Fits(c, 16)) return std::nullopt;
        return PulseDistanceFrame(kNec, kNec42Bits, a | uint64_t{c} << 26);
    }
    if (name == "Samsung32") {
        if (!Fits(a, 8) || !Fits(c, 8)) return std::nullopt;
        return PulseDistanceFrame(kSamsung, 32, a | a << 8 | c << 16 | uint64_t{~c & 0xFF} << 24);
    }
    if (name == "JVC") {
        if (!Fits(a, 8) || !Fits(c, 8)) return std::nullopt;
        return PulseDistanceFrame(kJvc, 16, a | c << 8);
    }
    if (name == "Kaseikyo") {
        const uint32_t id = a >> 24;
        const uint32_t maker = (a >> 8) & 0xFFFF;
        if (!Fits(a, 26) || !Fits(c, 10)) return std::nullopt;
        const uint32_t b2 = ((a >> 4) & 0xF) << 4 | Parity4(maker);
        const uint32_t b3 = (c & 0xF) << 4 | (a & 0xF);
        const uint32_t b4 = id << 6 | (c >> 4);
        const uint64_t value = maker | uint64_t{b2} << 16 | uint64_t{b3} << 24 | uint64_t{b4} << 32 |
                               uint64_t{b2 ^ b3 ^ b4} << 40;
        return PulseDistanceFrame(kKaseikyo, kKaseikyoBits, value);
    }
    if (name == "RCA") {
        if (!Fits(a, 4) || !Fits(c, 8)) return std::nullopt;
        return PulseDistanceFrame(kRca, kRcaBits, a << 20 | c << 12 | (~a & 0xF) << 8 | (~c & 0xFF));
    }
    if (name == "Sharp") {
        if (!Fits(a, 5) || !Fits(c, 8)) return std::nullopt;
        SignalWriter out;
        WritePulseDistance(out, kSharp, kSharpBits, a | c << 5 | 0b01 << 13);
        out.Space(kSharpEchoSpace);
        WritePulseDistance(out, kSharp, kSharpBits, a | (~c & 0xFF) << 5 | 0b10 << 13);
        return out.Finish();
    }
    if (name == "SIRC" || name == "SIRC15" || name == "SIRC20") {
        const uint32_t addressBits = name == "SIRC" ? 5 : name == "SIRC15" ? 8 : 13;
        if (!Fits(a, addressBits) || !Fits(c, 7)) return std::nullopt;
        const uint32_t value = c | a << 7;
        SignalWriter out;
        out.Mark(kSircHeaderMark);
        out.Space(kSircUnit);
        for (uint32_t i = 0; i < 7 + addressBits; ++i) {
            out.Mark(((value >> i) & 1) != 0 ? 2 * kSircUnit : kSircUnit);
            out.Space(kSircUnit);
        }
        return out.Finish();
    }
    return std::nullopt;
}

}  // namespace zembrix::protocols
