#include "capture/press_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zembrix::capture {
namespace {

// Writes each event as "press 0 @108" (kind, key, and repeat where it counts, at milliseconds).
class EventLog : public PressEventObserver {
  public:
    void OnPressEvent(const PressEvent& event) override {
        std::string line = std::string(PressEventName(event.kind)) + " " + std::to_string(event.keyIndex);
        if (event.kind == PressEventKind::Repeat || event.kind == PressEventKind::Release)
            line += " #" + std::to_string(event.repeat);
        line += " @" + std::to_string(event.atUs / 1000);
        lines.push_back(line);
        receivers.push_back(event.receiver);
    }
    std::vector<std::string> lines;
    std::vector<std::string> receivers;
};

// One input step, times in milliseconds: a key's code, a repeat frame, or a silence until `start`.
struct Step {
    enum Kind { kCode, kRepeat, kSilence } kind;
    int key = -1;
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    int toggle = -1;
};

Step Code(int key, uint64_t startMs, uint64_t endMs, int toggle = -1) {
    return {Step::kCode, key, startMs, endMs, toggle};
}
Step Repeat(uint64_t startMs, uint64_t endMs) { return {Step::kRepeat, -1, startMs, endMs}; }
Step Silence(uint64_t untilMs) { return {Step::kSilence, -1, untilMs, untilMs}; }

// NEC held: the code, then a repeat frame every 108 ms.
std::vector<Step> NecHold(int key, uint64_t startMs, int repeats) {
    std::vector<Step> steps = {Code(key, startMs, startMs + 68)};
    for (int i = 1; i <= repeats; ++i) steps.push_back(Repeat(startMs + 108 * i, startMs + 108 * i + 12));
    return steps;
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::string> Feed(const std::vector<Step>& steps, PressTracker& tracker) {
    EventLog log;
    tracker.AddObserver(log);
    for (const Step& step : steps) {
        const uint64_t start = step.startMs * 1000, end = step.endMs * 1000;
        if (step.kind == Step::kCode) tracker.OnRecognised(step.key, start, end, step.toggle);
        if (step.kind == Step::kRepeat) tracker.OnRepeatFrame(start, end);
        if (step.kind == Step::kSilence) tracker.OnSilence(start);
    }
    return log.lines;
}

std::vector<std::string> Feed(const std::vector<Step>& steps) {
    PressTracker tracker;
    return Feed(steps, tracker);
}

using Lines = std::vector<std::string>;

TEST(PressTrackerTest, TurnsCodesAndRepeatFramesIntoPressesAndGestures) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Lines events;
    };
    const Case cases[] = {
        {"one code, then silence: press, release after 150 ms, short after the double time",
         {Code(0, 0, 68), Silence(1000)},
         {"press 0 @68", "release 0 #0 @218", "short 0 @368"}},
        {"copies of one press are repeats of it",
         {Code(0, 0, 25), Code(0, 45, 70), Code(0, 90, 115), Silence(1000)},
         {"press 0 @25", "repeat 0 #1 @70", "repeat 0 #2 @115", "release 0 #2 @265", "short 0 @415"}},
        {"a held NEC button: repeat frames count up, long once past 600 ms, no short",
         Join({NecHold(2, 0, 6), {Silence(2000)}}),
         {"press 2 @68", "repeat 2 #1 @120", "repeat 2 #2 @228", "repeat 2 #3 @336", "repeat 2 #4 @444",
          "repeat 2 #5 @552", "repeat 2 #6 @660", "long 2 @660", "release 2 #6 @810"}},
        {"a repeat frame with nothing held is nobody's", {Repeat(0, 12), Silence(1000)}, {}},
        {"a repeat frame after the release is nobody's",
         {Code(1, 0, 68), Repeat(300, 312), Silence(1000)},
         {"press 1 @68", "release 1 #0 @218", "short 1 @368"}},
        {"another key ends the press at once, and its short",
         {Code(0, 0, 68), Code(1, 100, 168), Silence(1000)},
         {"press 0 @68", "release 0 #0 @100", "short 0 @100", "press 1 @168", "release 1 #0 @318",
          "short 1 @468"}},
        {"two presses within the double time: press, double; the second makes no short",
         {Code(0, 0, 68), Code(0, 300, 368), Silence(2000)},
         {"press 0 @68", "release 0 #0 @218", "press 0 @368", "double 0 @368", "release 0 #0 @518"}},
        {"a third press starts afresh",
         {Code(0, 0, 68), Code(0, 300, 368), Code(0, 600, 668), Silence(2000)},
         {"press 0 @68", "release 0 #0 @218", "press 0 @368", "double 0 @368", "release 0 #0 @518",
          "press 0 @668", "release 0 #0 @818", "short 0 @968"}},
        {"two presses further apart are two shorts",
         {Code(0, 0, 68), Code(0, 400, 468), Silence(2000)},
         {"press 0 @68", "release 0 #0 @218", "short 0 @368", "press 0 @468", "release 0 #0 @618",
          "short 0 @768"}},
        {"a changed toggle is a new press without silence",
         {Code(3, 0, 25, 0), Code(3, 114, 139, 0), Code(3, 228, 253, 1), Silence(2000)},
         {"press 3 @25", "repeat 3 #1 @139", "release 3 #1 @228", "press 3 @253", "double 3 @253",
          "release 3 #0 @403"}},
        {"an unknown toggle never splits a press",
         {Code(3, 0, 25, 0), Code(3, 114, 139, -1), Silence(2000)},
         {"press 3 @25", "repeat 3 #1 @139", "release 3 #1 @289", "short 3 @439"}},
        {"a long press that started a double window still ends long",
         Join({{Code(0, 0, 68)}, NecHold(0, 300, 6), {Silence(3000)}}),
         {"press 0 @68", "release 0 #0 @218", "press 0 @368", "double 0 @368", "repeat 0 #1 @420",
          "repeat 0 #2 @528", "repeat 0 #3 @636", "repeat 0 #4 @744", "repeat 0 #5 @852", "repeat 0 #6 @960",
          "long 0 @960", "release 0 #6 @1110"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Feed(c.steps), c.events) << c.name;
}

TEST(PressTrackerTest, SilenceIsOnlyLearnedWhenToldAndDeadlinesSayWhenToTell) {
    PressTracker tracker;
    EventLog log;
    tracker.AddObserver(log);
    EXPECT_EQ(tracker.NextDeadlineUs(), UINT64_MAX);
    tracker.OnRecognised(0, 0, 68'000);
    EXPECT_EQ(tracker.NextDeadlineUs(), 218'000u);
    tracker.OnSilence(217'999);
    EXPECT_TRUE(tracker.holding());
    tracker.OnSilence(218'000);
    EXPECT_FALSE(tracker.holding());
    EXPECT_EQ(tracker.NextDeadlineUs(), 368'000u);
    // A silence told late sends every event due by then, each at its own time.
    tracker.OnRecognised(1, 1'000'000, 1'068'000);
    tracker.OnSilence(5'000'000);
    EXPECT_EQ(log.lines, (Lines{"press 0 @68", "release 0 #0 @218", "short 0 @368", "press 1 @1068",
                                "release 1 #0 @1218", "short 1 @1368"}));
    EXPECT_EQ(tracker.NextDeadlineUs(), UINT64_MAX);
}

TEST(PressTrackerTest, EdgesKeepAPressGoingAndTheReleaseCountsFromTheLast) {
    // A key learned from three copies is recognised only every 320 ms, but the signal never stops
    // for 150 ms: one press. Once the edges stop, 150 ms later it is over.
    PressTracker tracker;
    EventLog log;
    tracker.AddObserver(log);
    tracker.OnRecognised(0, 0, 280'000);
    for (uint64_t edge = 281'000; edge <= 600'000; edge += 1'000) {
        tracker.OnSilence(edge);
        tracker.OnSignal(edge);
    }
    tracker.OnRecognised(0, 320'000, 600'000);
    tracker.OnSilence(700'000);
    EXPECT_TRUE(tracker.holding());
    tracker.OnSilence(750'000);
    EXPECT_EQ(log.lines, (Lines{"press 0 @280", "repeat 0 #1 @600", "long 0 @600", "release 0 #1 @750"}));
    // A repeat frame or copy that began inside what was counted last is that signal again.
    tracker.OnRecognised(1, 1'000'000, 1'068'000);
    tracker.OnRepeatFrame(1'050'000, 1'062'000);
    tracker.OnRecognised(1, 1'060'000, 1'068'000);
    EXPECT_EQ(log.lines.back(), "press 1 @1068");
}

TEST(PressTrackerTest, ReleaseTimePerKeyAndTimesAsSetAndTheReceiverOnEveryEvent) {
    PressTracker tracker("lounge", PressTimes{150'000, 1'000'000, 100'000});
    tracker.SetReleaseTimes({0, 60'000});  // key 0 keeps the default; key 1 releases after 60 ms
    EventLog log;
    tracker.AddObserver(log);
    // Key 1's copies 90 ms apart are two presses (but not a double: 100 ms from the last end).
    tracker.OnRecognised(1, 0, 25'000);
    tracker.OnRecognised(1, 125'000, 150'000);
    // Key 0's code 100 ms after its last is still the same press; held 700 ms is not long here.
    tracker.OnRecognised(0, 500'000, 568'000);
    tracker.OnRecognised(0, 668'000, 736'000);
    tracker.OnRecognised(0, 836'000, 1'200'000);
    tracker.OnSilence(UINT64_MAX / 2);
    EXPECT_EQ(log.lines, (Lines{"press 1 @25", "release 1 #0 @85", "short 1 @125", "press 1 @150",
                                "release 1 #0 @210", "short 1 @250", "press 0 @568", "repeat 0 #1 @736",
                                "repeat 0 #2 @1200", "release 0 #2 @1350", "short 0 @1350"}));
    for (const std::string& receiver : log.receivers) EXPECT_EQ(receiver, "lounge");
}

TEST(PressTrackerTest, ARemoteThatSendsFurtherApartThanItsProtocolKeepsOnePressPerPress) {
    // Key 0 decodes as a protocol released after 90 ms, but its remote resends the whole code every
    // 125 ms (gaps of 86 to 100 ms). Once a press has shown a gap, the key's release waits half as
    // long again (up to twice its own time); another key keeps its time.
    PressTracker tracker;
    tracker.SetReleaseTimes({90'000, 90'000});
    const Lines lines =
        Feed(Join({{Code(0, 0, 32), Code(0, 118, 150), Silence(1000)},
                   {Code(0, 1000, 1032), Code(0, 1130, 1162), Code(0, 1260, 1292), Silence(2000)},
                   {Code(1, 2000, 2032), Code(1, 2130, 2162), Silence(3000)}}),
             tracker);
    EXPECT_EQ(lines, (Lines{"press 0 @32", "repeat 0 #1 @150", "release 0 #1 @279", "short 0 @450",
                            "press 0 @1032", "repeat 0 #1 @1162", "repeat 0 #2 @1292", "release 0 #2 @1439",
                            "short 0 @1592", "press 1 @2032", "release 1 #0 @2122", "press 1 @2162",
                            "double 1 @2162", "release 1 #0 @2252"}));
    EXPECT_EQ(tracker.ReleaseUsOf(0), 147'000u);
    tracker.SetReleaseTimes({90'000, 90'000});  // the keys changed: what was seen is forgotten
    EXPECT_EQ(tracker.ReleaseUsOf(0), 90'000u);
}

}  // namespace
}  // namespace zembrix::capture
