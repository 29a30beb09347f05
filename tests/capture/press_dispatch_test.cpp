#include "capture/press_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/press_tracker.h"
#include "capture_fakes.h"

namespace zembrix::capture {
namespace {

using model::EntryTrigger;
using testing::RecordingDispatcher;
using testing::RecordingTimers;

// One input step of a recorded press sequence, in milliseconds: a code of `key`, a repeat frame, or
// the silence until `start`.
struct Step {
    char kind;  // 'c' code, 'r' repeat frame, 's' silence
    int key;
    uint64_t startMs;
    uint64_t endMs;
};

// NEC held for `repeats` repeat frames (one every 108 ms after the code).
std::vector<Step> NecHold(int key, uint64_t atMs, int repeats) {
    std::vector<Step> steps = {{'c', key, atMs, atMs + 68}};
    for (int i = 1; i <= repeats; ++i) steps.push_back({'r', -1, atMs + 108 * i, atMs + 108 * i + 12});
    return steps;
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

class PressDispatchTest : public ::testing::Test {
  protected:
    PressDispatchTest() {
        const char* names[] = {"Power", "Vol+", "Info", "Mute"};
        for (const char* name : names) db.AppendKey(name, {9000, 4500, 560});
        db.AddGroup("TV");
        for (int k = 0; k < 4; ++k) {
            model::EntrySlot slot;
            slot.groupName = "TV";
            slot.keyName = names[k];
            slot.entryName = std::string("Entry ") + names[k];
            slot.entryInUse = 1;
            db.SetSlot(0, k, slot);
        }
        db.SetActiveGroup(0);
        triggers.Set("TV", "Vol+", EntryTrigger::kHold);
        triggers.Set("TV", "Info", EntryTrigger::kLong);
        triggers.Set("TV", "Mute", EntryTrigger::kDouble);
    }

    std::vector<int> Run(const std::vector<Step>& steps) {
        RecordingDispatcher dispatcher;
        PressDispatch dispatch(dispatcher, db, active, &timers);
        dispatch.SetTriggers(&triggers);
        PressTracker tracker;
        tracker.AddObserver(dispatch);
        for (const Step& step : steps) {
            if (step.kind == 'c') tracker.OnRecognised(step.key, step.startMs * 1000, step.endMs * 1000);
            if (step.kind == 'r') tracker.OnRepeatFrame(step.startMs * 1000, step.endMs * 1000);
            if (step.kind == 's') tracker.OnSilence(step.startMs * 1000);
        }
        tracker.OnSilence(UINT64_MAX / 2);
        return dispatcher.keys();
    }

    model::KeyDatabase db;
    model::ActiveValues active;
    model::EntryTriggers triggers;
    RecordingTimers timers;
};

TEST_F(PressDispatchTest, EachEntryRunsOnItsTriggerOnRecordedTimings) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> runs;
    };
    const Case cases[] = {
        {"a press runs its Entry once, however many copies",
         {{'c', 0, 0, 25}, {'c', 0, 45, 70}, {'c', 0, 90, 115}},
         {0}},
        {"a held press Entry still runs once", NecHold(0, 0, 10), {0}},
        {"two presses run it twice", Then(NecHold(0, 0, 1), NecHold(0, 500, 1)), {0, 0}},
        {"held: on the press, then from 400 ms on every repeat (108 ms apart)",
         NecHold(1, 0, 8),
         {1, 1, 1, 1, 1}},
        {"held shortly: once", NecHold(1, 0, 2), {1}},
        {"long: not on a short press", NecHold(2, 0, 1), {}},
        {"long: once past 600 ms however long held", NecHold(2, 0, 15), {2}},
        {"double: not on one press", NecHold(3, 0, 0), {}},
        {"double: on the second of two presses 200 ms apart",
         Then(NecHold(3, 0, 0), NecHold(3, 280, 0)),
         {3}},
        {"double: not when the second comes late", Then(NecHold(3, 0, 0), NecHold(3, 500, 0)), {}},
        {"another key between breaks the double",
         Then(Then(NecHold(3, 0, 0), NecHold(0, 150, 0)), NecHold(3, 300, 0)),
         {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.steps), c.runs) << c.name;
}

TEST_F(PressDispatchTest, TheTimesOfTheFileApplyAndTheRepeatDelayHoldsPressesBack) {
    model::TriggerTimes times;
    times.holdDelayMs = 200;
    times.holdEveryMs = 200;
    triggers.SetTimes(times);
    // Repeats end at 120, 228, 336, 444, 552 (the press at 68): runs at the press, 336 and 552.
    EXPECT_EQ(Run(NecHold(1, 0, 5)), (std::vector<int>{1, 1, 1}));

    db.EditSlot(0, 0, [](model::EntrySlot& slot) { slot.repeatDelayEnabled = 1; });
    RecordingDispatcher dispatcher;
    PressDispatch dispatch(dispatcher, db, active, &timers);
    PressTracker tracker;
    tracker.AddObserver(dispatch);
    tracker.OnRecognised(0, 0, 68'000);
    tracker.OnRecognised(0, 500'000, 568'000);  // within the repeat delay: held back
    dispatch.OnRepeatDelayElapsed();
    tracker.OnRecognised(0, 1'000'000, 1'068'000);
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0}));
    EXPECT_EQ(timers.repeatDelays().size(), 2u);
}

}  // namespace
}  // namespace zembrix::capture
