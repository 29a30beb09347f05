#include "capture/press_learning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "protocols/ir_protocol.h"
#include "protocols/toggle_bit.h"

namespace zembrix::capture {
namespace {

using Durations = std::vector<Duration>;
using Presses = std::vector<Durations>;

const Durations kCode = {9000, 4500, 560, 1690, 560, 560, 560};
const Durations kRepeat = {40000, 9000, 2250, 560};

Durations Scaled(const Durations& durations, std::initializer_list<int> percents) {
    Durations out = durations;
    auto percent = percents.begin();
    for (Duration& d : out) {
        d = static_cast<Duration>(uint64_t{d} * static_cast<uint64_t>(*percent) / 100);
        if (++percent == percents.end()) percent = percents.begin();
    }
    return out;
}

Durations Join(std::initializer_list<Durations> parts) {
    Durations out;
    for (const Durations& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(PressLearningTest, SplitsTheLearningListAtPressGaps) {
    // The first duration ran from an unrelated edge; gaps of a held button's frames stay inside.
    const Durations list = Join({{123456}, kCode, kRepeat, {kPressGapUs}, kCode, {900000}, {300}});
    EXPECT_EQ(SplitPresses(list), (Presses{Join({kCode, kRepeat}), kCode, {300}}));
    EXPECT_EQ(SplitPresses({777}), Presses{});
    EXPECT_EQ(SplitPresses({}), Presses{});
    EXPECT_EQ(SplitPresses({5, kPressGapUs - 1, 6}), (Presses{{kPressGapUs - 1, 6}}));
}

TEST(PressLearningTest, TheSamplesAreTheMedianOfThePresses) {
    const Durations low = Scaled(kCode, {88});
    const Durations high = Scaled(kCode, {113});
    const Durations mixed = Scaled(kCode, {93, 108, 100});
    const LearnedCode three = LearnFromPresses({high, low, mixed}, {});
    EXPECT_EQ(three.accepted, 3);
    EXPECT_EQ(three.outcomes, (std::vector<PressOutcome>(3, PressOutcome::kAccepted)));
    Durations median;
    for (size_t j = 0; j < kCode.size(); ++j) {
        Durations column = {low[j], high[j], mixed[j]};
        std::sort(column.begin(), column.end());
        median.push_back(column[1]);
    }
    EXPECT_EQ(MedianOfPresses({high, low, mixed}), median);
    EXPECT_EQ(three.samples, LearnedSamples({high, low, mixed}, 35));
    // Two presses: the mean of the two, rounded.
    EXPECT_EQ(MedianOfPresses({{100, 7}, {201, 8}}), (Durations{151, 8}));
    // One press is today's key.
    EXPECT_EQ(LearnFromPresses({kCode}, {}).samples, kCode);
    EXPECT_EQ(LearnFromPresses({}, {}).samples, Durations{});
}

// The positions of one length share the values of all presses at all of them.
TEST(PressLearningTest, DurationsOfOneLevelShareTheirMedian) {
    const Presses presses = {
        {9000, 500, 600, 1700, 520, 480, 640},
        {9100, 520, 560, 1600, 600, 560, 560},
        {8900, 540, 500, 1650, 560, 520, 580},
    };
    // Marks 560, 560, 580 are one level (the median of their nine values), the header mark another;
    // the spaces 520, 520 one level, 1650 on its own.
    EXPECT_EQ(LevelledMedian(presses), (Durations{9000, 520, 560, 1650, 560, 520, 560}));

    // Lengths that creep up in small steps over more than kLevelSpanPercent are no level.
    const Durations creeping = {560, 500, 560, 525, 560, 550, 560, 580, 560,
                                610, 560, 640, 560, 675, 560, 710, 560};
    EXPECT_EQ(LevelledMedian({creeping, creeping}), creeping);
}

// A duration that occurs once per code has only three values; where the presses decode, the
// protocol's timing fitted to all their durations puts it where the remote and receiver are.
TEST(PressLearningTest, ThreePressesOfAKnownProtocolLearnItsTimingAsReceived) {
    // NEC through a receiver that lengthens marks and shortens spaces by 60 µs; the header mark of
    // the three presses 8.5 %, 7.4 % short and 9.8 % long.
    const std::optional<std::vector<uint32_t>> sent = protocols::Encode("NEC", 0x04, 0x08);
    ASSERT_TRUE(sent);
    Presses presses;
    for (Duration header : {8290u, 8390u, 9950u}) {
        Durations press = *sent;
        for (size_t j = 0; j < press.size(); ++j) press[j] = j % 2 == 0 ? press[j] + 60 : press[j] - 60;
        press[0] = header;
        presses.push_back(press);
    }
    EXPECT_EQ(MedianOfPresses(presses)[0], 8390u);
    auto expectAsReceived = [&](const Durations& samples, int64_t percent) {
        ASSERT_EQ(samples.size(), sent->size());
        for (size_t j = 0; j < samples.size(); ++j) {
            SCOPED_TRACE(j);
            const int64_t received = j % 2 == 0 ? (*sent)[j] + 60 : (*sent)[j] - 60;
            EXPECT_LE(std::abs(int64_t{samples[j]} - received), received * percent / 100 + 2);
        }
    };
    const Durations samples = LearnedSamples(presses, 35);
    expectAsReceived(samples, 1);
    EXPECT_EQ(LearnFromPresses(presses, {}).samples, samples);
    // One press too, with the clean-up on (its long header pulls a little); off, it is kept as it came.
    expectAsReceived(LearnFromPresses({presses[2]}, {}).samples, 2);
    PressLearningRules off;
    off.cleanUp = false;
    EXPECT_EQ(LearnFromPresses({presses[2]}, off).samples, presses[2]);

    // Three header marks all beyond the decoder's margin (13-15 % short): the bits still say NEC
    // (the short marks pull the fit a little).
    Presses shortHeaders = presses;
    shortHeaders[0][0] = 7700, shortHeaders[1][0] = 7800, shortHeaders[2][0] = 7850;
    expectAsReceived(LearnedSamples(shortHeaders, 35), 2);

    // Sony sends its frame three times, one every 45 ms: the pauses follow from the frame.
    const std::optional<std::vector<uint32_t>> sony = protocols::Encode("SIRC20", 0x1F3, 0x15);
    ASSERT_TRUE(sony);
    const Duration sonyPause = 45000 - std::accumulate(sony->begin(), sony->end(), 0u);
    Presses sonyPresses;
    for (int percent : {88, 90, 91}) {
        const Duration pause = static_cast<Duration>(sonyPause * percent / 100);
        sonyPresses.push_back(Join({*sony, {pause}, *sony, {pause}, *sony}));
    }
    const Durations sonyLearned = LearnedSamples(sonyPresses, 35);
    // (Ten per cent short in every press, they pull the fitted timing a little.)
    EXPECT_NEAR(sonyLearned[sony->size()], sonyPause, sonyPause * 3 / 100);
    EXPECT_NEAR(sonyLearned[2 * sony->size() + 1], sonyPause, sonyPause * 3 / 100);

    // A code no protocol knows keeps its levels; a pause between its frames, in no level, takes
    // the middle of its three values rather than their median.
    const Presses twoFrames = {Join({kCode, {30000}, kCode}), Join({kCode, {31000}, kCode}),
                               Join({kCode, {36000}, kCode})};
    const Durations learned = LearnedSamples(twoFrames, 35);
    EXPECT_EQ(learned[kCode.size()], 33000u);
    EXPECT_EQ(Durations(learned.begin(), learned.begin() + static_cast<long>(kCode.size())), kCode);
}

TEST(PressLearningTest, PressesAreCleanedBeforeTheyAreCompared) {
    // A flash before the first press, repeat frames after the second: the same code.
    const LearnedCode learned =
        LearnFromPresses({Join({{200, 30000}, kCode}), Join({kCode, kRepeat, kRepeat})}, {});
    EXPECT_EQ(learned.accepted, 2);
    EXPECT_EQ(learned.samples, kCode);
    // Off, each press is taken as it came, and these two no longer line up.
    PressLearningRules off;
    off.cleanUp = false;
    const LearnedCode raw = LearnFromPresses({Join({kCode, kRepeat}), kCode}, off);
    EXPECT_EQ(raw.samples, Join({kCode, kRepeat}));
    EXPECT_EQ(raw.outcomes, (std::vector<PressOutcome>{PressOutcome::kAccepted, PressOutcome::kDiffers}));
}

// A remote unknown to the clean-up that sends its frame twice for every short press: one press
// cannot tell that from a held button, several presses can.
TEST(PressLearningTest, SeveralPressesShowHowManyCopiesAShortPressSends) {
    const Durations twice = Join({kCode, {30000}, kCode});
    const Durations held = Join({kCode, {30000}, kCode, {30000}, kCode, {30000}, kCode});
    EXPECT_EQ(LearnFromPresses({twice}, {}).samples, kCode);
    EXPECT_EQ(LearnFromPresses({twice, held, twice}, {}).samples, twice);
    EXPECT_EQ(LearnFromPresses({held, held}, {}).samples, held);
    EXPECT_EQ(LearnFromPresses({held, kCode}, {}).samples, kCode);
}

TEST(PressLearningTest, PressesOfAnRcButtonWhoseToggleFlippedAreOneButton) {
    for (const char* protocol : {"RC5", "RC6", "RC6MCE"}) {
        const uint32_t address = std::string(protocol) == "RC6MCE" ? 0x800F : 3;
        const Durations first = *protocols::Encode(protocol, address, 12);
        const Durations second = *protocols::WithToggleFlipped(first);
        for (bool cleanUp : {true, false}) {
            PressLearningRules rules;
            rules.cleanUp = cleanUp;
            const LearnedCode learned = LearnFromPresses({first, second, first}, rules);
            EXPECT_EQ(learned.outcomes, std::vector<PressOutcome>(3, PressOutcome::kAccepted)) << protocol;
            EXPECT_EQ(learned.samples, first) << protocol;
        }
    }
}

TEST(PressLearningTest, PressesThatDisagreeAreLeftOut) {
    struct Case {
        const char* name;
        Presses presses;
        std::vector<PressOutcome> outcomes;
        Durations samples;
    };
    using enum PressOutcome;
    const Durations otherButton = {9000, 4500, 560, 560, 560, 1690, 560};
    const Case cases[] = {
        {"another button", {kCode, otherButton}, {kAccepted, kDiffers}, kCode},
        {"a shorter capture", {kCode, {9000, 4500, 560}}, {kAccepted, kDiffers}, kCode},
        // The key must match every press it is learned from: 2.5 times as long is beyond 35 % of the mean.
        {"too far apart", {kCode, Scaled(kCode, {250})}, {kAccepted, kDiffers}, kCode},
        {"a differing press between agreeing ones",
         {kCode, otherButton, Scaled(kCode, {110})},
         {kAccepted, kDiffers, kAccepted},
         MedianOfPresses({kCode, Scaled(kCode, {110})})},
        {"a lone flash is no press", {{300}, kCode}, {kFlash, kAccepted}, kCode},
        {"a fourth press is not needed",
         {kCode, kCode, kCode, otherButton},
         {kAccepted, kAccepted, kAccepted, kSurplus},
         kCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LearnedCode learned = LearnFromPresses(c.presses, {});
        EXPECT_EQ(learned.outcomes, c.outcomes);
        EXPECT_EQ(learned.samples, c.samples);
    }
}

}  // namespace
}  // namespace zembrix::capture
