/*
 * Drives Recognizer one duration at a time. It keeps a sliding window of recent durations and
 * compares the newest ones with each key's samples, in key order and within the tolerance. On a
 * match it empties the window and dispatches the key, unless the active Group's slot has armed the
 * repeat lock. The fixture wires a key database, active values, a debug log, and recording fakes
 * for the dispatcher and timers. Further tests cover press observers, the window limit, edits
 * taking effect from the next duration, and the debug log's newest-first trace.
 */
#include "capture/recognizer.h"

#include <gtest/gtest.h>

#include "../model/temp_folder.h"
#include "capture_fakes.h"

namespace zembrix::capture {
namespace {

using testing::ReadFileBytes;
using testing::RecordingDispatcher;
using testing::RecordingTimers;

// A three-duration code; 600, 1700 and 540 lie 7.1 %, 0.6 % and 3.6 % from it, all inside the
// default tolerance.
const std::vector<uint32_t> kShortCode = {560, 1690, 560};

class RecognizerTest : public ::testing::Test {
  protected:
    // Feeds the durations in order and returns only the last outcome, so a match on an earlier
    // duration shows up only in the dispatcher.
    Recognizer::Outcome Feed(const std::vector<Duration>& durations) {
        Recognizer::Outcome last;
        for (Duration d : durations) last = recognizer.ProcessDuration(d);
        return last;
    }
    // Marks the slot in use with the repeat delay on; the lock applies only while this Group is
    // the active one, as a later test shows.
    void EnableRepeatDelay(int group, int key) {
        db.EditSlot(group, key, [](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.repeatDelayEnabled = 1;
        });
    }

    model::KeyDatabase db;
    model::ActiveValues active;
    DebugLog debugLog;
    RecordingDispatcher dispatcher;
    RecordingTimers timers;
    // Declared last, so every member it refers to is built before it.
    Recognizer recognizer{db, active, debugLog, dispatcher, &timers};
};

TEST_F(RecognizerTest, CodeIsRecognisedOnItsLastDurationWhateverCameBefore) {
    db.AppendKey("Power", kShortCode);
    struct Case {
        const char* what;
        std::vector<Duration> before;
    };
    // Each case leaves its own durations in the window, and a match empties it again, so a code is
    // recognised on its last duration whatever came before it.
    const Case cases[] = {
        {"nothing", {}},
        {"one noise duration", {40000}},
        {"another code's start", {9000, 4500, 560}},
        {"a long pause", {0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed(c.before);
        EXPECT_EQ(recognizer.ProcessDuration(600).keyIndex, -1);
        EXPECT_EQ(recognizer.ProcessDuration(1700).keyIndex, -1);
        Recognizer::Outcome outcome = recognizer.ProcessDuration(540);
        EXPECT_EQ(outcome.keyIndex, 0);
        EXPECT_TRUE(outcome.dispatched);
        EXPECT_TRUE(recognizer.window().Empty());
    }
    // One dispatch of key 0 per case.
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(RecognizerTest, FirstKeyInKeyOrderWinsAndTheWindowIsEmptied) {
    db.AppendKey("Other", {9000});
    db.AppendKey("Loose", {1000, 1000});  // matches 700, 1300 too
    db.AppendKey("Strict", {700, 1300});
    // Both durations are 30 % off Loose's 1000, within the default tolerance, so Loose at index 1
    // wins before Strict at index 2 is tried.
    Feed({700, 1300});
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{1}));
    EXPECT_TRUE(recognizer.window().Empty());
    // The emptied window holds too little for a two-sample key.
    EXPECT_EQ(recognizer.ProcessDuration(1000).keyIndex, -1);
}

// A key without samples (a cut or hand-edited file) would match every duration and dispatch once per
// edge: it never matches, and later keys keep their indices.
TEST_F(RecognizerTest, KeyWithoutSamplesNeverMatches) {
    db.AppendKey("Empty", {});
    db.AppendKey("Real", {500});
    // Key 0 has no samples and is skipped, so each 500 goes to key 1, while 123 and 7 match
    // nothing.
    Feed({123, 500, 7, 500});
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{1, 1}));
    // A sample beyond 2^31 has no exact range and sends every key through the general walk (where
    // that key itself takes whatever no earlier key matched).
    db.AppendKey("Huge", {0x80000000u});
    // Trace: 123 and 7 match neither earlier key and go to Huge at index 2, while each 500 still
    // goes to Real at index 1, giving 2, 1, 2, 1 after the first 1, 1.
    Feed({123, 500, 7, 500});
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{1, 1, 2, 1, 2, 1}));
}

TEST_F(RecognizerTest, SampleOfZeroNeverMatches) {
    db.AppendKey("Zero", {0});
    db.AppendKey("ZeroInside", {560, 0, 560});
    // A zero in the window or in a key never matches, not even 0 against 0, and the largest
    // duration matches nothing either.
    Feed({0, 1, 560, 0, 560, 4294967295u});
    EXPECT_TRUE(dispatcher.keys().empty());
}

TEST_F(RecognizerTest, WindowKeepsTheNewest5000Durations) {
    // Feeding 6000 durations through the 5000 limit drops the oldest 1000, leaving 1001 to 6000.
    for (Duration d = 1; d <= 6000; ++d) recognizer.ProcessDuration(d);
    ASSERT_EQ(recognizer.window().Count(), Recognizer::kWindowLimit);
    EXPECT_EQ(recognizer.window().At(0), 1001u);
    EXPECT_EQ(recognizer.window().At(4999), 6000u);
    // A key as long as the window still matches its whole length.
    std::vector<uint32_t> samples;
    for (uint32_t d = 1002; d <= 6001; ++d) samples.push_back(d);
    db.AppendKey("Long", samples);
    // Feeding 6001 drops 1001, so the window holds exactly 1002 to 6001 and the 5000-sample key
    // matches.
    EXPECT_EQ(recognizer.ProcessDuration(6001).keyIndex, 0);
}

TEST_F(RecognizerTest, RepeatLockDropsRecognitionsUntilTheDelayElapses) {
    db.AppendKey("Volume", kShortCode);
    db.SetActiveGroup(2);
    EnableRepeatDelay(2, 0);
    // The lock follows the active Group's slot, so Group 2 is made active and key 0's slot there
    // gets the delay; the 250 ms is passed on to the timers.
    active.activeRepeatDelayMs = 250;

    EXPECT_TRUE(Feed({560, 1690, 560}).dispatched);
    EXPECT_TRUE(recognizer.repeatLocked());
    EXPECT_EQ(timers.repeatDelays(), (std::vector<int32_t>{250}));

    // While locked, the code is still recognised and the window emptied, but nothing is dispatched
    // and no second delay is started.
    Recognizer::Outcome dropped = Feed({560, 1690, 560});
    EXPECT_EQ(dropped.keyIndex, 0);
    EXPECT_FALSE(dropped.dispatched);
    EXPECT_TRUE(recognizer.window().Empty());
    EXPECT_EQ(dispatcher.keys().size(), 1u);
    EXPECT_EQ(timers.repeatDelays().size(), 1u);

    // Stands in for the timer firing; it releases the lock so the next press dispatches.
    recognizer.OnRepeatDelayElapsed();
    EXPECT_TRUE(Feed({560, 1690, 560}).dispatched);
    EXPECT_EQ(dispatcher.keys().size(), 2u);
}

// Observers hear every recognition, also those the repeat lock holds back, with the code's place on
// the signal's own clock, framing off and on.
TEST_F(RecognizerTest, ObserversHearEveryPressWithItsPlaceOnTheSignal) {
    struct Observer : PressObserver {
        void OnDuration(Duration d) override { total += d; }
        void OnPress(const RecognisedPress& press) override { presses.push_back(press); }
        uint64_t total = 0;
        std::vector<RecognisedPress> presses;
    };
    for (const bool framing : {false, true}) {
        SCOPED_TRACE(framing ? "framing on" : "framing off");
        // Each pass gets a fresh key database and recognizer, so the lock from the first pass
        // cannot carry over.
        model::KeyDatabase keys;
        keys.AppendKey("Power", kShortCode);
        keys.EditSlot(0, 0, [](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.repeatDelayEnabled = 1;
        });
        active.activeEndOfCodeFraming.store(framing);
        RecordingDispatcher dispatched;
        Recognizer framed{keys, active, debugLog, dispatched, &timers};
        Observer observer;
        framed.AddPressObserver(observer);
        // A flash, the code, 40 ms, the code again (held back by the repeat delay), a closing silence.
        for (Duration d : {300u, 20000u, 560u, 1690u, 560u, 40000u, 560u, 1690u, 560u, 60000u})
            framed.ProcessDuration(d);
        framed.OnSilence();
        // Observers get every duration: 300 + 20000, then 2810 per code (560 + 1690 + 560), then
        // 40000, the second 2810 and 60000.
        EXPECT_EQ(observer.total, 300u + 20000 + 2810 + 40000 + 2810 + 60000);
        ASSERT_EQ(observer.presses.size(), 2u);
        EXPECT_TRUE(observer.presses[0].dispatched);
        EXPECT_FALSE(observer.presses[1].dispatched);
        // Times run from the start of the signal. The first code starts after 300 + 20000 = 20300
        // and ends 2810 later at 23110; the second starts 40000 after that at 63110 and ends at
        // 65920.
        EXPECT_EQ(observer.presses[0].codeStartUs, 20300u);
        EXPECT_EQ(observer.presses[0].codeEndUs, 23110u);
        EXPECT_EQ(observer.presses[1].codeStartUs, 63110u);
        EXPECT_EQ(observer.presses[1].codeEndUs, 65920u);
        // Only the first press reaches the dispatcher; the second was held back by the repeat
        // delay but still reported to the observer.
        EXPECT_EQ(dispatched.keys(), (std::vector<int>{0}));
    }
}

TEST_F(RecognizerTest, RepeatDelayFollowsTheSlotOfTheActiveGroupOnly) {
    db.AppendKey("Volume", kShortCode);
    EnableRepeatDelay(1, 0);  // another Group than the active one (0)
    // Both codes dispatch because Group 0's slot has no delay.
    Feed({560, 1690, 560, 560, 1690, 560});
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(recognizer.repeatLocked());
    EXPECT_TRUE(timers.repeatDelays().empty());
}

TEST_F(RecognizerTest, KeysBeyondTheSlotTableAreDispatchedWithoutRepeatDelay) {
    // Keys 0 to 99 are {100} and never match 5000; K100 gets index 100.
    for (int k = 0; k < 100; ++k) db.AppendKey("K" + std::to_string(k), {100});
    db.AppendKey("K100", {5000});
    // Slot 99 carries the delay in every Group, yet key 100 dispatches without locking.
    for (int g = 0; g < model::kGroupCount; ++g) EnableRepeatDelay(g, 99);
    EXPECT_TRUE(Feed({5000}).dispatched);
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{100}));
    EXPECT_FALSE(recognizer.repeatLocked());
}

TEST_F(RecognizerTest, KeyEditsAndToleranceChangesApplyFromTheNextDuration) {
    // 1000 goes in before any key exists. The new key is checked from the next duration, where
    // 1300 is 30 % off and inside the default tolerance.
    Feed({1000});
    db.AppendKey("New", {1000});
    EXPECT_EQ(recognizer.ProcessDuration(1300).keyIndex, 0);
    // A 20 % tolerance no longer admits a 30 % difference.
    active.activeTolerance = 20;
    EXPECT_EQ(recognizer.ProcessDuration(1300).keyIndex, -1);
    // With the key gone, even an exact 1000 matches nothing.
    db.DeleteKey(0);
    EXPECT_EQ(recognizer.ProcessDuration(1000).keyIndex, -1);
}

class RecognizerDebugLogTest : public RecognizerTest {
  protected:
    // Opens the debug log in a temporary folder before each test; if opening fails, the test
    // stops.
    void SetUp() override { ASSERT_TRUE(debugLog.Open(folder.File("debug.txt"))); }
    std::string Log() {
        // Closes the log before reading so everything written reaches the file.
        debugLog.Close();
        return ReadFileBytes(folder.File("debug.txt"));
    }
    zembrix::testing::TempFolder folder;
};

TEST_F(RecognizerDebugLogTest, RecognitionIsTracedNewestFirstWithPercentages) {
    db.AppendKey("Power", kShortCode);
    Feed({600, 1700, 540});
    const std::string check = "*** Checking for key = Power ****\r\n";
    // There is one Checking line per duration fed. On the third duration the match is logged
    // newest first, each line with its percentage off the key sample, e.g. |540 − 560| / 560 =
    // 3.57 %, followed by the NEW KEY line.
    const std::string expected = check + check + check +
                                 "count = 2, key_point = 2 , sample_point = 2      560              540      "
                                 "        3.57143             \r\n"
                                 "count = 1, key_point = 1 , sample_point = 1      1690              1700    "
                                 "          0.591716             \r\n"
                                 "count = 0, key_point = 0 , sample_point = 0      560              600      "
                                 "        7.14286             \r\n"
                                 "############## NEW KEY ############# \r\n";
    EXPECT_EQ(Log(), expected);
}

TEST_F(RecognizerDebugLogTest, MismatchDumpsTheWindowAndTheNextKeyIsChecked) {
    db.AppendKey("A", {1000});
    db.AppendKey("B", {7, 0});  // global positions 1 and 2
    // Trace: 35 fails A at 96.5 % and the window is dumped; B needs two durations, so it is only
    // announced. 2000 fails A at 100 %. B then compares its last sample, 0, with 2000; the
    // percentage divides by zero and shows inf, and the mismatch dumps 35 2000.
    Feed({35, 2000});
    const std::string expected =
        "*** Checking for key = A ****\r\n"
        "count = 0, key_point = 0 , sample_point = 0      1000              35              96.5             "
        " X \r\ndump =  35   \r\n"
        "*** Checking for key = B ****\r\n"
        "*** Checking for key = A ****\r\n"
        "count = 0, key_point = 0 , sample_point = 1      1000              2000              100            "
        " "
        " X \r\ndump =  35  2000   \r\n"
        "*** Checking for key = B ****\r\n"
        "count = 1, key_point = 2 , sample_point = 1      0              2000              inf             "
        " X \r\ndump =  35  2000   \r\n";
    EXPECT_EQ(Log(), expected);
    EXPECT_TRUE(dispatcher.keys().empty());
}

TEST_F(RecognizerDebugLogTest, DroppedRecognitionWritesNoNewKeyLine) {
    db.AppendKey("E", {1000});
    EnableRepeatDelay(0, 0);
    // The first 1000 dispatches and arms the lock. The second is checked right after the NEW KEY
    // line and dropped without writing another.
    Feed({1000, 1000});
    const std::string log = Log();
    const std::string check = "*** Checking for key = E ****\r\n";
    const std::string newKey = "############## NEW KEY ############# \r\n";
    ASSERT_EQ(log.rfind(check, 0), 0u);
    const size_t firstNewKey = log.find(newKey);
    ASSERT_NE(firstNewKey, std::string::npos);
    EXPECT_EQ(log.find(check, firstNewKey), firstNewKey + newKey.size());
    EXPECT_EQ(log.find(newKey, firstNewKey + 1), std::string::npos);
    EXPECT_EQ(dispatcher.keys().size(), 1u);
}

TEST_F(RecognizerDebugLogTest, KeyWithoutSamplesIsCheckedButNeverMatches) {
    db.AppendKey("E", {});
    Feed({1, 2});
    // The empty key is announced once per duration, but no comparison is ever logged.
    EXPECT_EQ(Log(), "*** Checking for key = E ****\r\n*** Checking for key = E ****\r\n");
    EXPECT_TRUE(dispatcher.keys().empty());
}

}  // namespace
}  // namespace zembrix::capture
