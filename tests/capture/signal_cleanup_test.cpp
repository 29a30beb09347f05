/*
 * Tests CleanUpSignal, which splits a captured run of durations into frames at pauses. It drops
 * flashes and trailing pauses around the code, keeps the frames that belong to one press, and
 * reports how many durations it dropped before and after. CommonFrameShapes recognises NEC repeats
 * and Sony frames unless another FrameReader is set in CleanUpRules. Helpers build pulse-distance
 * and Sony codes and jitter them.
 */
#include "capture/signal_cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace zembrix::capture {
namespace {

using Durations = std::vector<Duration>;

Durations Join(std::initializer_list<Durations> parts) {
    Durations out;
    for (const Durations& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A pulse-distance code as NEC-like remotes send it: header, a mark before each bit's space, a
// closing mark.
Durations PulseDistance(Duration headerMark, Duration headerSpace, uint32_t bits, int count) {
    // Durations are the header mark and space, then per bit a 560 mark and a space of 1690 for 1
    // or 560 for 0, least significant bit first, then a closing mark. That gives 2 + 2 × count + 1
    // durations, always odd and ending on a mark.
    Durations out = {headerMark, headerSpace};
    for (int i = 0; i < count; ++i) {
        out.push_back(560);
        out.push_back(((bits >> i) & 1u) != 0 ? 1690 : 560);
    }
    out.push_back(560);
    return out;
}

Durations Sony12(uint32_t code) {
    // A 2400 header followed by twelve pairs of 600 and then 1200 or 600, least significant bit
    // first: 25 durations.
    Durations out = {2400};
    for (int i = 0; i < 12; ++i) {
        out.push_back(600);
        out.push_back(((code >> i) & 1u) != 0 ? 1200 : 600);
    }
    return out;
}

// Every duration stretched or shortened in turn by `percent`, as a receiver and a room do.
Durations Jittered(Durations durations, int percent) {
    for (size_t i = 0; i < durations.size(); ++i) {
        // The signs cycle +, −, none by index. With 10 %, 2400 at index 0 becomes 2640, 600 at
        // index 1 becomes 540, and index 2 is unchanged.
        const int sign = i % 3 == 0 ? 1 : (i % 3 == 1 ? -1 : 0);
        durations[i] = static_cast<Duration>(durations[i] * (100 + sign * percent) / 100);
    }
    return durations;
}

// 67 durations: the header, 32 bits and the closing mark.
const Durations kNec = PulseDistance(9000, 4500, 0xB847FF00u, 32);
// The short frame a held NEC button sends after the code.
const Durations kNecRepeat = {9000, 2250, 560};
const Durations kSony = Sony12(0x095);
// A frame-long code without a header and its copy without the header: JVC-like repeats.
const Durations kJvc = PulseDistance(8400, 4200, 0xA15Au, 16);
// Drops the header mark and space, leaving 33 durations that still end on a mark.
const Durations kJvcRepeat(kJvc.begin() + 2, kJvc.end());
// Two 15-bit frames with the same header but different bits, used as a first and second frame that
// belong together.
const Durations kSharpA = PulseDistance(320, 680, 0x1234u, 15);
const Durations kSharpB = PulseDistance(320, 680, 0x6DCBu, 15);

TEST(SignalCleanupTest, KeepsTheCodeOfRealCaptures) {
    struct Case {
        const char* name;
        Durations capture;
        Durations code;
        size_t droppedBefore;
    };
    // code is what must remain, and droppedBefore counts durations removed ahead of it, so one
    // flash with its pause gives 2 and two flashes give 4. Three Sony frames are kept, even when
    // the button is held or the frames are jittered by up to 10 %. Repeat frames, headerless
    // copies and trailing flashes or pauses all go into droppedAfter.
    const Case cases[] = {
        {"a clean press", kNec, kNec, 0},
        {"a flash before the code", Join({{180, 45000}, kNec}), kNec, 2},
        {"two flashes of a lamp", Join({{90, 12000, 120, 80000}, kNec}), kNec, 4},
        {"a held button's NEC repeat frames",
         Join({kNec, {40000}, kNecRepeat, {96000}, kNecRepeat, {96000}, kNecRepeat}), kNec, 0},
        {"a flash before and repeat frames after",
         Join({{250, 30000}, kNec, {40000}, kNecRepeat, {96000}, kNecRepeat}), kNec, 2},
        {"an NEC frame sent again while held", Join({kNec, {41000}, kNec, {41000}, kNec}), kNec, 0},
        {"three identical Sony frames: what one short press sends",
         Join({kSony, {25000}, kSony, {25000}, kSony}), Join({kSony, {25000}, kSony, {25000}, kSony}), 0},
        {"a held Sony button keeps three frames",
         Join({kSony, {25000}, kSony, {25000}, kSony, {25000}, kSony, {25000}, kSony}),
         Join({kSony, {25000}, kSony, {25000}, kSony}), 0},
        {"Sony frames jittered by 10 %",
         Join({Jittered(kSony, 10), {25000}, kSony, {25000}, Jittered(kSony, 8), {25000}, kSony}),
         Join({Jittered(kSony, 10), {25000}, kSony, {25000}, Jittered(kSony, 8)}), 0},
        // A long Sony frame leaves little of its 45 ms period: pauses under 10 ms after a whole frame.
        {"a held Sony button with 7 ms pauses keeps three frames",
         Join({kSony, {7000}, kSony, {7000}, kSony, {7000}, kSony}),
         Join({kSony, {7000}, kSony, {7000}, kSony}), 0},
        {"a frame and its different second frame stay together",
         Join({kSharpA, {40000}, kSharpB, {40000}, kSharpA, {40000}, kSharpB}),
         Join({kSharpA, {40000}, kSharpB}), 0},
        {"a code repeated without its header", Join({kJvc, {22000}, kJvcRepeat, {22000}, kJvcRepeat}), kJvc,
         0},
        {"a stray flash after the code", Join({kNec, {70000, 200}}), kNec, 0},
        {"a pause at the very end", Join({kNec, {50000}}), kNec, 0},
        {"a gap under 10 ms is no pause",
         {9000, 4500, 560, 9000, 560, 1690, 560},
         {9000, 4500, 560, 9000, 560, 1690, 560},
         0},
        {"nothing but a flash", {300}, {300}, 0},
        {"nothing", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Default rules, with no reader set.
        const CleanedSignal cleaned = CleanUpSignal(c.capture, {});
        EXPECT_EQ(cleaned.samples, c.code);
        EXPECT_EQ(cleaned.droppedBefore, c.droppedBefore);
        // Nothing is lost or invented: the durations before, kept and after together cover the
        // whole capture.
        EXPECT_EQ(cleaned.droppedBefore + cleaned.samples.size() + cleaned.droppedAfter, c.capture.size());
        // The code still ends with a mark: a pause is never left at its end.
        if (!cleaned.samples.empty()) {
            EXPECT_EQ(cleaned.samples.size() % 2, 1u);
        }
    }
}

TEST(SignalCleanupTest, CodeFoundOnlyWhenAFrameIsLongerThanAFlash) {
    EXPECT_TRUE(CleanUpSignal(Join({{200, 30000}, kNec}), {}).codeFound);
    // Only short frames: the one with the most marks is kept, and the caller is told.
    const CleanedSignal shortOnly = CleanUpSignal({200, 30000, 9000, 2250, 560}, {});
    EXPECT_FALSE(shortOnly.codeFound);
    EXPECT_EQ(shortOnly.samples, (Durations{9000, 2250, 560}));
}

TEST(SignalCleanupTest, CommonShapesKnowNecRepeatsAndSonyFrames) {
    const CommonFrameShapes shapes;
    auto read = [&shapes](const Durations& frame) { return shapes.Read(frame.data(), frame.size()); };
    EXPECT_EQ(read(kNecRepeat).role, FrameRole::kRepeat);
    // About ±10 % on each duration, 9900, 2025 and 620, still reads as a repeat.
    EXPECT_EQ(read({9000 * 11 / 10, 2250 * 9 / 10, 620}).role, FrameRole::kRepeat);
    EXPECT_EQ(read({9000, 4500, 560}).role, FrameRole::kUnknown);
    EXPECT_EQ(read(kSony).role, FrameRole::kCode);
    EXPECT_EQ(read(kSony).framesPerPress, CommonFrameShapes::kSonyFramesPerPress);
    Durations notSony = kSony;
    // Index 5 is a space, 600 in every Sony frame; 1800 there breaks the shape.
    notSony[5] = 1800;
    EXPECT_EQ(read(notSony).role, FrameRole::kUnknown);
    // A full NEC code is not among the common shapes, so its role stays unknown.
    EXPECT_EQ(read(kNec).role, FrameRole::kUnknown);
}

// A protocol decoder can take the place of the common shapes and say what a frame is.
TEST(SignalCleanupTest, AReaderDecidesWhatAFrameIs) {
    class TwoCopies : public FrameReader {
      public:
        FrameReading Read(const Duration* frame, size_t count) const override {
            // Any three-duration frame starting with 700 is a repeat; everything else is a code
            // sent twice per press.
            if (count == 3 && frame[0] == 700) return {FrameRole::kRepeat, 0};
            return {FrameRole::kCode, 2};
        }
    };
    const TwoCopies reader;
    CleanUpRules rules;
    rules.reader = &reader;
    const Durations capture = Join({kNec, {30000}, kNec, {30000}, kNec});
    // With two frames per press, the third NEC copy is dropped.
    EXPECT_EQ(CleanUpSignal(capture, rules).samples, Join({kNec, {30000}, kNec}));
    // After NEC, the 700 repeat and the Sharp frame are both dropped, leaving NEC alone.
    EXPECT_EQ(CleanUpSignal(Join({kNec, {30000}, {700, 500, 700}, {30000}, kSharpA}), rules).samples, kNec);
}

}  // namespace
}  // namespace zembrix::capture
