#include "capture/press_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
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

void Feed(const std::vector<Step>& steps, PressTracker& tracker) {
    for (const Step& step : steps) {
        if (step.kind == 'c') tracker.OnRecognised(step.key, step.startMs * 1000, step.endMs * 1000);
        if (step.kind == 'r') tracker.OnRepeatFrame(step.startMs * 1000, step.endMs * 1000);
        if (step.kind == 's') tracker.OnSilence(step.startMs * 1000);
    }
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
        Feed(steps, tracker);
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

TEST_F(PressDispatchTest, APressOnAReceiverOnTheNetworkLeavesTheLocalPressAsItIs) {
    // Vol+ held on the local receiver (Entry on hold) while the bedroom's receiver sends a press of
    // Power and one of Info (long Entry) on its own clock: the local hold runs on, each receiver's
    // Entries run as they would alone.
    RecordingDispatcher dispatcher;
    PressDispatch dispatch(dispatcher, db, active, &timers);
    dispatch.SetTriggers(&triggers);
    PressTracker local;
    PressTracker bedroom("bedroom");
    local.AddObserver(dispatch);
    bedroom.AddObserver(dispatch);
    local.OnRecognised(1, 0, 68'000);
    bedroom.OnRecognised(0, 5'000'000, 5'068'000);
    for (int i = 1; i <= 8; ++i) {
        local.OnRepeatFrame(108'000 * i, 108'000 * i + 12'000);
        if (i == 2) bedroom.OnRecognised(2, 6'000'000, 6'068'000);
        if (i > 2) bedroom.OnRepeatFrame(6'000'000 + 108'000 * (i - 2), 6'012'000 + 108'000 * (i - 2));
    }
    local.OnSilence(UINT64_MAX / 2);
    bedroom.OnSilence(UINT64_MAX / 2);
    // Vol+ on the press and from 400 ms after it at every repeat (552, 660, 768, 876 ms); Power
    // once; Info once held past 600 ms.
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{1, 0, 1, 1, 1, 1, 2}));
}

// Tells which Entry ran: a slot's by the slot's name, a further Entry by its own.
class NamingDispatcher : public KeyDispatcher {
  public:
    explicit NamingDispatcher(const model::KeyDatabase& db) : db_(db) {}
    void DispatchKey(int keyIndex) override {
        names.push_back(db_.Slot(db_.groupInForce(), keyIndex).entryName);
    }
    void DispatchEntry(int, const model::EntrySlot& entry) override { names.push_back(entry.entryName); }
    std::vector<std::string> names;

  private:
    const model::KeyDatabase& db_;
};

// Buttons with more than one Entry in TV: Ok (press, long), Back (press, double), Menu (long in its
// slot, press), Ch (press, hold).
class ButtonEntriesTest : public PressDispatchTest {
  protected:
    ButtonEntriesTest() {
        const char* names[] = {"Ok", "Back", "Menu", "Ch"};
        for (int i = 0; i < 4; ++i) {
            db.AppendKey(names[i], {9000, 4500, 560});
            db.SetSlot(0, 4 + i, EntryOn(names[i], std::string("Entry ") + names[i]));
        }
        triggers.Set("TV", "Menu", EntryTrigger::kLong);
        db.moreEntries.Put(EntryTrigger::kLong, EntryOn("Ok", "Ok long"));
        db.moreEntries.Put(EntryTrigger::kDouble, EntryOn("Back", "Back double"));
        db.moreEntries.Put(EntryTrigger::kPress, EntryOn("Menu", "Menu press"));
        db.moreEntries.Put(EntryTrigger::kHold, EntryOn("Ch", "Ch hold"));
    }

    static model::EntrySlot EntryOn(const std::string& key, const std::string& name) {
        model::EntrySlot entry;
        entry.groupName = "TV";
        entry.keyName = key;
        entry.entryName = name;
        entry.entryInUse = 1;
        return entry;
    }

    // The Entries run by `steps`; in `early`, those run before the silence that ends the last press.
    std::vector<std::string> Names(const std::vector<Step>& steps,
                                   std::vector<std::string>* early = nullptr) {
        NamingDispatcher dispatcher(db);
        PressDispatch dispatch(dispatcher, db, active, &timers);
        dispatch.SetTriggers(&triggers);
        PressTracker tracker;
        tracker.AddObserver(dispatch);
        Feed(steps, tracker);
        if (early != nullptr) *early = dispatcher.names;
        tracker.OnSilence(UINT64_MAX / 2);
        return dispatcher.names;
    }

    using Names_ = std::vector<std::string>;
};

TEST_F(ButtonEntriesTest, EachEntryOfAButtonRunsOnItsOwnTriggerOnRecordedTimings) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Names_ runs;
    };
    const Case cases[] = {
        {"press+long, short press: the press Entry once", NecHold(4, 0, 1), {"Entry Ok"}},
        {"press+long, held past 600 ms: only the long Entry", NecHold(4, 0, 15), {"Ok long"}},
        {"press+long, two short presses: twice",
         Then(NecHold(4, 0, 1), NecHold(4, 400, 1)),
         {"Entry Ok", "Entry Ok"}},
        {"press+double, one press: the press Entry", NecHold(5, 0, 0), {"Entry Back"}},
        {"press+double, two presses 280 ms apart: only the double Entry",
         Then(NecHold(5, 0, 0), NecHold(5, 280, 0)),
         {"Back double"}},
        {"press+double, two presses 700 ms apart: the press Entry twice",
         Then(NecHold(5, 0, 0), NecHold(5, 700, 0)),
         {"Entry Back", "Entry Back"}},
        {"press+double, another key before the double time: both press Entries at once",
         Then(NecHold(5, 0, 0), NecHold(0, 150, 0)),
         {"Entry Back", "Entry Power"}},
        {"long in the slot, press further: short", NecHold(6, 0, 1), {"Menu press"}},
        {"long in the slot, press further: long", NecHold(6, 0, 15), {"Entry Menu"}},
        {"press+hold: the press Entry once, the held one on the press and on from 400 ms",
         NecHold(7, 0, 8),
         {"Entry Ch", "Ch hold", "Ch hold", "Ch hold", "Ch hold", "Ch hold"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(c.steps), c.runs) << c.name;
}

// Only a button with a long or double Entry in the Group in force waits; every other press runs as
// its code is recognised.
TEST_F(ButtonEntriesTest, OnlyAButtonWithALongOrDoubleEntryWaits) {
    Names_ early;
    EXPECT_EQ(Names(NecHold(0, 0, 3), &early), Names_{"Entry Power"});
    EXPECT_EQ(early, Names_{"Entry Power"});
    EXPECT_EQ(Names(NecHold(7, 0, 0), &early), (Names_{"Entry Ch", "Ch hold"}));
    EXPECT_EQ(early, (Names_{"Entry Ch", "Ch hold"}));
    // Ok waits for its release, Back for the double time after it.
    EXPECT_EQ(Names(NecHold(4, 0, 3), &early), Names_{"Entry Ok"});
    EXPECT_EQ(early, Names_{});
    EXPECT_EQ(Names(Then(NecHold(5, 0, 0), {{'s', -1, 200, 200}}), &early), Names_{"Entry Back"});
    EXPECT_EQ(early, Names_{});

    // In a Group where Ok has one Entry, it acts at once; TV's further Entries stay TV's.
    db.AddGroup("Radio");
    model::EntrySlot radio = EntryOn("Ok", "Radio Ok");
    radio.groupName = "Radio";
    db.SetSlot(1, 4, radio);
    db.SetWindowRuleGroup(1);
    EXPECT_EQ(Names(NecHold(4, 0, 15), &early), Names_{"Radio Ok"});
    EXPECT_EQ(early, Names_{"Radio Ok"});
}

// "Enable Repeat Delay" is the Entry's own: Ok's long Entry holds back what follows, its press
// Entry does not.
TEST_F(ButtonEntriesTest, TheRepeatDelayIsThatOfTheEntryThatRan) {
    model::EntrySlot slow = EntryOn("Ok", "Ok long");
    slow.repeatDelayEnabled = 1;
    db.moreEntries.Put(EntryTrigger::kLong, slow);
    EXPECT_EQ(Names(Then(NecHold(4, 0, 1), NecHold(4, 400, 1))), (Names_{"Entry Ok", "Entry Ok"}));
    EXPECT_TRUE(timers.repeatDelays().empty());
    EXPECT_EQ(Names(Then(NecHold(4, 0, 15), NecHold(4, 2500, 1))), (Names_{"Ok long"}));
    EXPECT_EQ(timers.repeatDelays().size(), 1u);
}

// The window thread stores and deletes further Entries while the recognition thread runs presses:
// each press sees a button's Entries whole (ThreadSanitizer watches the rest).
TEST_F(ButtonEntriesTest, FurtherEntriesChangeWhilePressesRun) {
    RecordingDispatcher dispatcher;
    PressDispatch dispatch(dispatcher, db, active, nullptr);
    dispatch.SetTriggers(&triggers);
    std::atomic<bool> done{false};
    std::thread presses([&] {
        PressTracker tracker;
        tracker.AddObserver(dispatch);
        uint64_t atMs = 0;
        for (int i = 0; i < 300; ++i, atMs += 1000) {
            for (const Step& step : NecHold(4 + i % 4, atMs, i % 9)) {
                if (step.kind == 'c') tracker.OnRecognised(step.key, step.startMs * 1000, step.endMs * 1000);
                if (step.kind == 'r') tracker.OnRepeatFrame(step.startMs * 1000, step.endMs * 1000);
            }
            tracker.OnSilence((atMs + 999) * 1000);
        }
        done = true;
    });
    for (int i = 0; !done; ++i) {
        if (i % 2 == 0)
            db.moreEntries.Put(EntryTrigger::kLong, EntryOn("Back", "Back long"));
        else
            db.moreEntries.Remove("TV", "Back", EntryTrigger::kLong);
        triggers.Set("TV", "Ch", i % 3 == 0 ? EntryTrigger::kPress : EntryTrigger::kDouble);
        std::this_thread::yield();
    }
    presses.join();
    EXPECT_FALSE(dispatcher.keys().empty());
}

}  // namespace
}  // namespace zembrix::capture
