#include "protocols/ir_protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace zembrix::protocols {
namespace {

// What a receiver makes of a sent signal: marks a little long, spaces as much shorter (its
// demodulator's delay), plus some jitter.
Durations AsReceived(const Durations& sent, uint32_t seed, int stretch = 60, int jitter = 40) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-jitter, jitter);
    Durations received;
    for (size_t i = 0; i < sent.size(); ++i) {
        const int shift = (i % 2 == 0 ? stretch : -stretch) + noise(random);
        received.push_back(static_cast<uint32_t>(std::max(50, static_cast<int>(sent[i]) + shift)));
    }
    return received;
}

Durations Joined(std::initializer_list<Durations> frames, uint32_t pause) {
    Durations joined;
    for (const Durations& frame : frames) {
        if (!joined.empty()) joined.push_back(pause);
        joined.insert(joined.end(), frame.begin(), frame.end());
    }
    return joined;
}

const Durations kNecRepeat = {9000, 2250, 560};

// RC5 with its toggle bit set, as the next press of the same button sends it (a 1 is space, mark).
Durations Rc5WithToggle(uint32_t address, uint32_t command) {
    const uint32_t bits = 0b111u << 11 | address << 6 | command;
    SignalWriter out;
    for (int i = 13; i >= 0; --i) {
        if ((bits >> i) & 1) {
            out.Space(889);
            out.Mark(889);
        } else {
            out.Mark(889);
            out.Space(889);
        }
    }
    return out.Finish();
}

struct RoundTrip {
    IrCode code;
};

const RoundTrip kRoundTrips[] = {
    {{"NEC", 0x04, 0x08}},           {{"NEC", 0x00, 0xFF}},
    {{"NECext", 0xDF00, 0xE31C}},    {{"NECext", 0x7F80, 0x0001}},
    {{"NEC42", 0x1ABC, 0x5A}},       {{"NEC42ext", 0x2ABCDEF, 0x1234}},
    {{"Samsung32", 0x07, 0x02}},     {{"RC5", 0x00, 0x0C}},
    {{"RC5", 0x1F, 0x3F}},           {{"RC5X", 0x05, 0x4A}},
    {{"RC6", 0x00, 0x0C}},           {{"RC6", 0xFF, 0xA5}},
    {{"RC6MCE", 0x800F, 0x040C}},    {{"SIRC", 0x01, 0x15}},
    {{"SIRC15", 0xA4, 0x3C}},        {{"SIRC20", 0x1A5A, 0x7F}},
    {{"JVC", 0x03, 0x17}},           {{"Sharp", 0x01, 0xD2}},
    {{"Kaseikyo", 0x200280, 0x3D0}}, {{"Kaseikyo", 0x3123456, 0x2AA}},
    {{"RCA", 0x0F, 0x54}},           {{"RCMM12", 0x0A, 0xC3}},
    {{"RCMM24", 0x5A, 0xBEEF}},      {{"RCMM32", 0x1234, 0xABCD}},
    {{"Pioneer", 0xAA, 0x1C}},
};

TEST(IrProtocolTest, EveryProtocolRoundTripsThroughEncodeAndDecode) {
    for (const RoundTrip& row : kRoundTrips) {
        SCOPED_TRACE(FormatCode(row.code));
        const std::optional<Durations> sent = Encode(row.code);
        ASSERT_TRUE(sent.has_value());
        ASSERT_EQ(sent->size() % 2, 1u) << "a signal ends with a mark";
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const std::optional<DecodedSignal> decoded = Decode(AsReceived(*sent, seed));
            ASSERT_TRUE(decoded.has_value()) << "seed " << seed;
            EXPECT_EQ(decoded->code, row.code);
            EXPECT_FALSE(decoded->repeat);
        }
    }
}

TEST(IrProtocolTest, EncodeRefusesUnknownProtocolsAndFieldsTooWide) {
    EXPECT_FALSE(Encode("Morse", 1, 1));
    EXPECT_FALSE(Encode("NEC", 0x100, 1));
    EXPECT_FALSE(Encode("RC5", 0x20, 1));
    EXPECT_FALSE(Encode("SIRC", 1, 0x80));
    EXPECT_FALSE(Encode("RC6MCE", 0x1234, 1));
    // Names are matched in any letter case; Sanyo's frames are NEC42's.
    EXPECT_EQ(Encode("nec", 4, 8), Encode("NEC", 4, 8));
    EXPECT_EQ(Encode("Sanyo", 0x123, 0x45), Encode("NEC42", 0x123, 0x45));
}

// Captures as a receiver delivers them: a flash before the code, a held button's repeat frames,
// several copies of the code with toggle bits changing, pauses of 10-125 ms.
TEST(IrProtocolTest, CapturesOfHeldButtonsDecodeToOneCode) {
    const Durations nec = *Encode("NEC", 0x04, 0x08);
    const Durations flash = {300};
    struct Case {
        const char* what;
        Durations signal;
        IrCode code;
        bool repeat;
    };
    const Durations rc5 = *Encode("RC5", 0x00, 0x0C);
    const Durations jvc = *Encode("JVC", 3, 0x17);
    const Durations rc5Toggled = Rc5WithToggle(0x00, 0x0C);
    const Case cases[] = {
        {"NEC held: code then repeat frames",
         Joined({nec, kNecRepeat, kNecRepeat, kNecRepeat}, 40000),
         {"NEC", 0x04, 0x08},
         true},
        {"a flash 20 ms before the code", Joined({flash, nec}, 20000), {"NEC", 0x04, 0x08}, false},
        {"SIRC sent three times, 25 ms apart",
         Joined({*Encode("SIRC", 1, 0x15), *Encode("SIRC", 1, 0x15), *Encode("SIRC", 1, 0x15)}, 25000),
         {"SIRC", 1, 0x15},
         true},
        {"RC5 twice with the toggle bit flipped",
         Joined({rc5, rc5Toggled}, 90000),
         {"RC5", 0x00, 0x0C},
         true},
        {"Sharp's echo frame is part of one press", *Encode("Sharp", 1, 0xD2), {"Sharp", 1, 0xD2}, false},
        {"JVC repeats without header",
         Joined({jvc, Durations(jvc.begin() + 2, jvc.end())}, 22000),
         {"JVC", 3, 0x17},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<DecodedSignal> decoded = Decode(AsReceived(c.signal, 7));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->code, c.code);
        EXPECT_EQ(decoded->repeat, c.repeat);
    }
}

TEST(IrProtocolTest, SignalsThatAreNotOneButtonDoNotDecode) {
    const Durations necA = *Encode("NEC", 0x04, 0x08);
    const Durations necB = *Encode("NEC", 0x04, 0x09);
    Durations truncated = necA;
    truncated.resize(41);
    Durations bent = necA;
    bent[20] = 1100;  // a space between a 0 and a 1
    const Durations cases[] = {
        {},
        {560},
        kNecRepeat,  // only repeat frames: the press itself was missed
        Joined({necA, necB}, 40000),
        truncated,
        bent,
        {1000, 1000, 1000, 1000, 1000},
    };
    for (const Durations& signal : cases) {
        SCOPED_TRACE(signal.size());
        EXPECT_FALSE(Decode(signal).has_value());
    }
}

TEST(IrProtocolTest, RepeatFramesAndFramesAreToldApart) {
    EXPECT_TRUE(IsRepeatFrame(AsReceived(kNecRepeat, 3)));
    EXPECT_FALSE(IsRepeatFrame(*Encode("NEC", 1, 2)));
    const Durations signal = Joined({*Encode("NEC", 1, 2), kNecRepeat, kNecRepeat}, 42000);
    const std::vector<DurationSpan> frames = SplitFrames(signal);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 67u);
    EXPECT_TRUE(IsRepeatFrame(frames[2]));
    // A signal ending in a space (a recording's timeout) ends its frame before it.
    Durations withTimeout = kNecRepeat;
    withTimeout.push_back(125000);
    ASSERT_EQ(SplitFrames(withTimeout).size(), 1u);
    EXPECT_EQ(SplitFrames(withTimeout)[0].size(), 3u);
}

// RC6's 444 µs half bits behind its 2664 µs leader pass Sony's per-duration margins, and Sony's
// 600/1200 µs marks pass RC5's: only the timing of the whole frame tells them apart. Every code is
// sent jittered by up to ±10 % per duration, as a worn remote and a noisy receiver would.
struct Sweep {
    const char* protocol;
    uint32_t addresses;
    uint32_t commands;
    uint32_t commandsPerAddress;  // fewer than `commands`: a different run of them for each address
};

const Sweep kSweeps[] = {
    {"RC6", 256, 256, 256},
    {"SIRC", 32, 128, 128},
    {"SIRC15", 256, 128, 128},
    // Every address, and every command across them; all 2^20 codes would take seconds.
    {"SIRC20", 8192, 128, 16},
};

TEST(IrProtocolTest, Rc6AndSonyCodesDecodeAsThemselvesWhenJittered) {
    std::mt19937 random(33);
    std::uniform_real_distribution<double> jitter(0.9, 1.1);
    for (const Sweep& sweep : kSweeps) {
        SCOPED_TRACE(sweep.protocol);
        int wrong = 0;
        for (uint32_t address = 0; address < sweep.addresses; ++address) {
            for (uint32_t k = 0; k < sweep.commandsPerAddress; ++k) {
                const uint32_t command = (address * sweep.commandsPerAddress + k) % sweep.commands;
                const IrCode code{sweep.protocol, address, command};
                Durations sent = *Encode(code);
                for (uint32_t& d : sent) d = static_cast<uint32_t>(d * jitter(random));
                const std::optional<DecodedSignal> decoded = Decode(sent);
                if (decoded && decoded->code == code) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << FormatCode(code) << " decodes as "
                                  << (decoded ? FormatCode(decoded->code) : std::string("nothing"));
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The codes once found read as the other protocol, and frames that are neither.
TEST(IrProtocolTest, AFrameThatFitsNoProtocolAsAWholeDoesNotDecode) {
    for (const IrCode& code : {IrCode{"RC6", 0, 0x0C}, IrCode{"RC6", 0, 0x01}, IrCode{"RC6", 0, 0x10},
                               IrCode{"SIRC", 1, 0x15}, IrCode{"SIRC", 0, 0x7F}})
        EXPECT_EQ(Decode(*Encode(code))->code, code);
    // Sony's timing with RC6's leader, and RC6's halves stretched to Sony's unit: each passes one
    // protocol's per-duration margins and fits none as a whole.
    Durations sonyAfterRc6Leader = *Encode("SIRC20", 0, 0);
    sonyAfterRc6Leader[0] = 2664;
    sonyAfterRc6Leader[1] = 888;
    Durations stretchedRc6 = *Encode("RC6", 0, 0x0C);
    for (uint32_t& d : stretchedRc6) d = d * 5 / 4;
    EXPECT_FALSE(Decode(sonyAfterRc6Leader).has_value());
    EXPECT_FALSE(Decode(stretchedRc6).has_value());
}

TEST(IrProtocolTest, PioneerAndNecAreToldApartByTheirHeaders) {
    const std::optional<DecodedSignal> pioneer = Decode(*Encode("Pioneer", 0xAA, 0x1C));
    const std::optional<DecodedSignal> nec = Decode(*Encode("NEC", 0xAA, 0x1C));
    ASSERT_TRUE(pioneer && nec);
    EXPECT_EQ(pioneer->code.protocol, "Pioneer");
    EXPECT_EQ(nec->code.protocol, "NEC");
    EXPECT_EQ(FormatCode(nec->code), "NEC 0xAA / 0x1C");
    EXPECT_EQ(CarrierOf("pioneer"), 40000u);
    EXPECT_EQ(CarrierOf("unknown"), 38000u);
}

}  // namespace
}  // namespace zembrix::protocols
