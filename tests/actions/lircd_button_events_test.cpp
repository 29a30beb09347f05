#include "actions/lircd_button_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/press_tracker.h"

namespace zembrix::actions::lircd {
namespace {

// The lines a held NEC button makes: the tracker's events, as lircd lines.
class Lines : public capture::PressEventObserver {
  public:
    explicit Lines(bool releases) : releases_(releases) {}
    void OnPressEvent(const capture::PressEvent& event) override {
        if (const std::optional<ButtonEvent> line = LineEventOf(event, releases_)) lines.push_back(*line);
    }
    std::vector<ButtonEvent> lines;

  private:
    bool releases_;
};

TEST(LircdButtonEventsTest, EachPressIsALineThenItsRepeatsCountedByTheTrackerThenItsRelease) {
    for (bool releases : {false, true}) {
        capture::PressTracker tracker;
        Lines lines(releases);
        tracker.AddObserver(lines);
        // Key 0 held: its code and three repeat frames; then key 1 at once; then key 1 again later.
        tracker.OnRecognised(0, 0, 67'500);
        for (int i = 1; i <= 3; ++i) tracker.OnRepeatFrame(108'000 * i, 108'000 * i + 11'800);
        tracker.OnRecognised(1, 400'000, 467'500);
        tracker.OnRecognised(1, 1'000'000, 1'067'500);
        tracker.OnSilence(5'000'000);
        const auto line = [](int key, unsigned repeat, bool release = false) {
            return ButtonEvent{key, repeat, release, {}};
        };
        std::vector<ButtonEvent> expected = {line(0, 0), line(0, 1), line(0, 2), line(0, 3)};
        if (releases) expected.push_back(line(0, 0, true));
        expected.push_back(line(1, 0));
        if (releases) expected.push_back(line(1, 0, true));
        expected.push_back(line(1, 0));
        if (releases) expected.push_back(line(1, 0, true));
        EXPECT_EQ(lines.lines, expected) << releases;
    }
}

TEST(LircdButtonEventsTest, TheCountStopsAtLircdsTwoDigits) {
    capture::PressEvent repeat;
    repeat.kind = capture::PressEventKind::Repeat;
    repeat.keyIndex = 2;
    repeat.repeat = 300;
    EXPECT_EQ(LineEventOf(repeat, false), (ButtonEvent{2, 0xff, false, {}}));
    repeat.kind = capture::PressEventKind::Long;
    EXPECT_FALSE(LineEventOf(repeat, true));
}

}  // namespace
}  // namespace zembrix::actions::lircd
