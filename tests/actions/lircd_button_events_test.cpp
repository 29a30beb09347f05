#include "actions/lircd_button_events.h"

#include <gtest/gtest.h>

#include "actions/nec_repeat_frame.h"

namespace zembrix::actions::lircd {
namespace {

using Event = ButtonEvents::Event;

// One step of a press sequence on the signal's clock (µs): a recognised key or a repeat frame.
struct Step {
    int key;  // -1: an NEC repeat frame
    uint64_t startUs;
    uint64_t endUs;
};

std::vector<Event> EventsOf(const std::vector<Step>& steps, bool nec, bool releases) {
    ButtonEvents buttons(releases);
    std::vector<Event> out;
    for (const Step& step : steps) {
        if (step.key < 0)
            buttons.RepeatFrame(step.startUs, step.endUs, out);
        else
            buttons.Press(step.key, nec, step.startUs, step.endUs, out);
    }
    buttons.Quiet(out);
    return out;
}

TEST(LircdButtonEventsTest, HeldButtonsCountUpAndNewPressesStartAtZero) {
    constexpr uint64_t kCode = 67'500;  // an NEC frame
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool nec;
        bool releases;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"re-recognised 40 ms apart",
         {{0, 0, kCode},
          {0, kCode + 40'000, 2 * kCode + 40'000},
          {0, 2 * kCode + 80'000, 3 * kCode + 80'000}},
         false,
         false,
         {{0, 0}, {0, 1}, {0, 2}}},
        {"110 ms apart still repeats, 250 ms is a new press",
         {{0, 0, kCode},
          {0, kCode + 110'000, 2 * kCode + 110'000},
          {0, 2 * kCode + 360'000, 3 * kCode + 360'000}},
         false,
         false,
         {{0, 0}, {0, 1}, {0, 0}}},
        {"another key is a new press",
         {{0, 0, kCode}, {1, kCode + 40'000, 2 * kCode + 40'000}},
         false,
         false,
         {{0, 0}, {1, 0}}},
        {"NEC repeat frames after an NEC key",
         {{0, 0, kCode}, {-1, kCode + 40'000, kCode + 51'810}, {-1, kCode + 147'810, kCode + 159'620}},
         true,
         false,
         {{0, 0}, {0, 1}, {0, 2}}},
        {"repeat frames after a key that is not NEC are not its repeats",
         {{0, 0, kCode}, {-1, kCode + 40'000, kCode + 51'810}},
         false,
         false,
         {{0, 0}}},
        {"a repeat frame after a long silence belongs to no press",
         {{0, 0, kCode}, {-1, kCode + 300'000, kCode + 311'810}, {0, kCode + 400'000, 2 * kCode + 400'000}},
         true,
         false,
         {{0, 0}, {0, 0}}},
        {"a frame inside the code before it is that code",
         {{0, 0, kCode}, {-1, kCode - 11'000, kCode}},
         true,
         false,
         {{0, 0}}},
        {"releases end each press; 220 ms is past the release time",
         {{0, 0, kCode}, {-1, kCode + 40'000, kCode + 51'810}, {0, kCode + 271'810, 2 * kCode + 271'810}},
         true,
         true,
         {{0, 0}, {0, 1}, {0, 0, true}, {0, 0}, {0, 0, true}}},
        {"a release before another key",
         {{0, 0, kCode}, {1, kCode + 40'000, 2 * kCode + 40'000}},
         false,
         true,
         {{0, 0}, {0, 0, true}, {1, 0}, {1, 0, true}}},
    };
    for (const Case& c : cases) EXPECT_EQ(EventsOf(c.steps, c.nec, c.releases), c.events) << c.name;
}

TEST(LircdButtonEventsTest, NecRepeatFramesAreFoundInTheDurationStreamWithJitter) {
    NecRepeatFrameDetector detector;
    NecRepeatFrameDetector::Frame frame;
    // A full NEC code (header 9000/4500) then a repeat frame with receiver jitter, then a 9000/4500
    // header again: only the repeat frame is one.
    const std::vector<uint32_t> stream = {9080, 4420, 620, 500,    640,  1620, 620, 40'000,
                                          9150, 2180, 640, 96'000, 8900, 4480, 600};
    std::vector<std::pair<uint64_t, uint64_t>> found;
    for (uint32_t duration : stream)
        if (detector.Add(duration, frame)) found.emplace_back(frame.startUs, frame.endUs);
    const uint64_t start = 9080 + 4420 + 620 + 500 + 640 + 1620 + 620 + 40'000;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], std::make_pair(start, start + 9150 + 2180 + 640));
}

TEST(LircdButtonEventsTest, AKeySendsNecWhenItsCodeStartsWithTheNecHeader) {
    model::KeyTemplates keys;
    keys.names = {"Nec", "Rc5", "Short"};
    keys.sampleCounts = {3, 3, 1};
    keys.sampleStarts = {0, 3, 6, 7};
    keys.samples = {8950, 4550, 560, 889, 889, 1778, 9000};
    EXPECT_TRUE(StartsWithNecHeader(keys, 0));
    EXPECT_FALSE(StartsWithNecHeader(keys, 1));
    EXPECT_FALSE(StartsWithNecHeader(keys, 2));
    EXPECT_FALSE(StartsWithNecHeader(keys, 3));
}

}  // namespace
}  // namespace zembrix::actions::lircd
