#include "capture/duration_match.h"

#include <gtest/gtest.h>

#include <random>

namespace zembrix::capture {
namespace {

TEST(DurationMatchesTest, PercentStrictlyBelowTheTolerance) {
    struct Case {
        uint32_t sample;
        uint32_t duration;
        int32_t tolerance;
        bool matches;
    };
    const Case cases[] = {
        {1000, 651, 35, true},
        {1000, 650, 35, false},
        {1000, 1349, 35, true},
        {1000, 1350, 35, false},
        {1000, 1000, 0, false},
        {1000, 1000, 1, true},
        {560, 540, 35, true},
        {1690, 1700, 35, true},
        {560, 600, 35, true},
        {0, 0, 35, false},
        {0, 1, 100, false},
        {1, 0, 101, true},
        {1, 0, 100, false},
        {9000, 4500, 50, false},
        {9000, 4501, 50, true},
        // A sample of 2^31 µs or more reads as negative in the rule: always within tolerance.
        {0x80000000u, 5, 35, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sample << " vs " << c.duration << " at " << c.tolerance);
        EXPECT_EQ(DurationMatches(c.sample, c.duration, c.tolerance), c.matches);
    }
}

TEST(DurationMatchesTest, PercentIsRoundedToSinglePrecision) {
    EXPECT_EQ(DurationPercent(560, 540), 3.5714285f);
    EXPECT_EQ(DurationPercent(1690, 1700), 0.591716f);
    // 3/7 of a percent off 35 rounds to exactly 35.0f: not a match.
    EXPECT_EQ(DurationPercent(7000000, 7000000 + 2450000), 35.0f);
}

// The integer ranges of the hot path must say exactly what the rule says, boundaries included.
TEST(MatchRangeTest, AgreesWithTheRuleAtItsBoundariesAndElsewhere) {
    const uint32_t samples[] = {1,    2,    3,    7,     99,      560,       999,       1000,
                                1690, 4500, 9000, 65535, 1000003, 123456789, 0x7FFFFFFF};
    const int32_t tolerances[] = {-5, 0, 1, 7, 35, 50, 94, 99, 100, 101, 250, 100000};
    std::mt19937 random(42);
    for (uint32_t sample : samples) {
        for (int32_t tolerance : tolerances) {
            SCOPED_TRACE(::testing::Message() << sample << " at " << tolerance);
            const MatchRange range = MatchRangeFor(sample, tolerance);
            ASSERT_TRUE(range.exact);
            std::vector<uint32_t> probes = {0, 1, sample, sample - 1, sample + 1, 0xFFFFFFFFu};
            if (range.low <= range.high) {
                probes.insert(probes.end(), {range.low, range.low - 1, range.high, range.high + 1});
            }
            for (int i = 0; i < 200; ++i)
                probes.push_back(static_cast<uint32_t>(random() % (2 * uint64_t{sample} + 2)));
            for (uint32_t d : probes)
                ASSERT_EQ(range.Contains(d), DurationMatches(sample, d, tolerance)) << "duration " << d;
        }
    }
}

TEST(MatchRangeTest, ZeroMatchesNothingAndHugeSamplesNeedTheRule) {
    const MatchRange zero = MatchRangeFor(0, 35);
    EXPECT_TRUE(zero.exact);
    EXPECT_FALSE(zero.Contains(0));
    EXPECT_FALSE(MatchRangeFor(0x80000000u, 35).exact);
}

}  // namespace
}  // namespace zembrix::capture
