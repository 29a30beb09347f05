#include <gtest/gtest.h>

#include <utility>

#include "../model/temp_folder.h"
#include "capture/capture_engine.h"
#include "capture/recognizer.h"
#include "capture_fakes.h"

namespace zembrix::capture {
namespace {

using namespace std::chrono_literals;
using testing::RecordingDispatcher;
using testing::RecordingTimers;

// A short key whose code also appears inside the long key's press, and a two-frame capture of the
// short code with its gap.
const std::vector<uint32_t> kShort = {560, 1690, 560};
const std::vector<uint32_t> kLong = {9000, 4500, 560, 1690, 560, 560, 560};
const std::vector<uint32_t> kDouble = {560, 1690, 560, 30000, 560, 1690, 560};
constexpr Duration kSilence = 100000;

std::vector<Duration> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<Duration> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

using Recognition = std::pair<int, uint64_t>;  // key, position of the code's last duration

class FramingTest : public ::testing::Test {
  protected:
    FramingTest() {
        db.AppendKey("Short", kShort);
        db.AppendKey("Long", kLong);
        db.AppendKey("Double", kDouble);
        active.activeEndOfCodeFraming = true;
    }
    std::vector<Recognition> Run(const std::vector<Duration>& stream, bool silenceAtEnd = false) {
        return RunOn(recognizer, stream, silenceAtEnd);
    }
    static std::vector<Recognition> RunOn(Recognizer& recognizer, const std::vector<Duration>& stream,
                                          bool silenceAtEnd) {
        std::vector<Recognition> seen;
        auto record = [&](const Recognizer::Outcome& outcome) {
            if (outcome.dispatched) seen.emplace_back(outcome.keyIndex, outcome.codeEnd);
        };
        for (Duration d : stream) record(recognizer.ProcessDuration(d));
        if (silenceAtEnd) record(recognizer.OnSilence());
        return seen;
    }

    model::KeyDatabase db;
    model::ActiveValues active;
    DebugLog debugLog;
    RecordingDispatcher dispatcher;
    RecordingTimers timers;
    Recognizer recognizer{db, active, debugLog, dispatcher, &timers};
};

TEST_F(FramingTest, ThresholdIsLongerThanEveryMatchingDurationWithAFloor) {
    recognizer.ProcessDuration(1);
    // 30000 µs matches up to 40499 µs at 35 %.
    EXPECT_EQ(recognizer.silenceThresholdUs(), 40500u);
    active.activeTolerance = 10;
    recognizer.ProcessDuration(1);
    EXPECT_EQ(recognizer.silenceThresholdUs(), 32999u + 1);

    model::KeyDatabase shortOnly;
    shortOnly.AppendKey("Short", kShort);
    Recognizer small{shortOnly, active, debugLog, dispatcher, nullptr};
    small.ProcessDuration(1);
    EXPECT_EQ(small.silenceThresholdUs(), Recognizer::kSilenceFloorUs);
}

TEST_F(FramingTest, CandidateFiresOnTheSilenceAfterItsCodeOnly) {
    const uint32_t threshold = 40500;
    struct Case {
        const char* what;
        std::vector<Duration> stream;
        bool silenceAtEnd;
        std::vector<Recognition> expected;
    };
    const Case cases[] = {
        {"a short key inside a long press", Join({kLong, {kSilence}}), false, {{1, 7}}},
        {"the short key alone", Join({kShort, {kSilence}}), false, {{0, 3}}},
        {"a multi-frame press", Join({kDouble, {kSilence}}), false, {{2, 7}}},
        {"a press followed at once by the next",
         Join({kShort, {threshold}, kLong, {threshold}, kShort, {kSilence}}),
         false,
         {{0, 3}, {1, 11}, {0, 15}}},
        {"a gap just short of the silence belongs to the two-frame code",
         Join({kShort, {threshold - 1}, kShort, {kSilence}}),
         false,
         {{2, 7}}},
        {"the timeout, with no duration after the code", kLong, true, {{1, 7}}},
        {"no silence yet: nothing fired", kLong, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recognizer fresh{db, active, debugLog, dispatcher, &timers};
        EXPECT_EQ(RunOn(fresh, c.stream, c.silenceAtEnd), c.expected);
    }
}

TEST_F(FramingTest, LongerMatchAtTheSameEndWinsThenKeyOrder) {
    model::KeyDatabase keys;
    keys.AppendKey("Tail", {560, 1690, 560});
    keys.AppendKey("Whole", {4500, 560, 1690, 560});
    keys.AppendKey("WholeToo", {4500, 560, 1690, 560});
    Recognizer framed{keys, active, debugLog, dispatcher, nullptr};
    for (Duration d : {4500u, 560u, 1690u, 560u}) framed.ProcessDuration(d);
    EXPECT_EQ(framed.ProcessDuration(kSilence).keyIndex, 1);
}

TEST_F(FramingTest, CodeLearnedWithItsTrailingGapFiresAtOnce) {
    model::KeyDatabase keys;
    keys.AppendKey("Held", {9000, 4500, 560, 1690, 560, 40000});
    Recognizer framed{keys, active, debugLog, dispatcher, nullptr};
    // The repeat code follows the gap, so waiting for a silence would drop the key every time.
    const std::vector<Recognition> seen =
        RunOn(framed, {9000, 4500, 560, 1690, 560, 41000, 9000, 2250, 560}, false);
    EXPECT_EQ(seen, (std::vector<Recognition>{{0, 6}}));
}

TEST_F(FramingTest, OffGivesTheFirstMatchAtOnceAsAlways) {
    active.activeEndOfCodeFraming = false;
    // The short key fires mid-press and empties the window, so the long key is never seen.
    EXPECT_EQ(Run(Join({kLong, {kSilence}})), (std::vector<Recognition>{{0, 5}}));
    EXPECT_FALSE(recognizer.framingPending());
}

TEST_F(FramingTest, RepeatLockDropsTheFiredCandidateAndKeyEditsDropAWaitingOne) {
    db.EditSlot(0, 0, [](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.repeatDelayEnabled = 1;
    });
    EXPECT_EQ(Run(Join({kShort, {kSilence}, kShort, {kSilence}})), (std::vector<Recognition>{{0, 3}}));
    EXPECT_EQ(timers.repeatDelays().size(), 1u);

    recognizer.OnRepeatDelayElapsed();
    Run(kShort);
    ASSERT_TRUE(recognizer.framingPending());
    db.AppendKey("New", {123});
    // The candidate's index belongs to the old keys.
    EXPECT_EQ(recognizer.OnSilence().keyIndex, -1);
}

class FramingEngineTest : public FramingTest {
  protected:
    zembrix::testing::TempFolder folder;
    CaptureState state;
    model::RecordingMessageSink sink{model::MessageAnswer::kOk};
};

TEST_F(FramingEngineTest, NoEdgeWithinTheThresholdFiresTheCandidate) {
    // The first duration stands for the first edge; the stream ends without a silence.
    folder.Write("press.txt", "0 9000 4500 560 1690 560 560 560\n");
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(folder.File("press.txt"), false));
    bool drained = false;
    for (int i = 0; i < 2000 && !drained; ++i) {
        std::this_thread::sleep_for(5ms);
        drained = engine.ReplayDrained();
    }
    ASSERT_TRUE(drained);
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{1}));
    engine.StopCapture();
    engine.Join();
}

}  // namespace
}  // namespace zembrix::capture
