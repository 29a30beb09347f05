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

// A key is a candidate when its whole code matched; it waits only while a longer key in progress
// contains its match, for as long as that key can still go on.
TEST_F(FramingTest, EachCandidateWaitsOnlyWhileALongerKeyCanStillComplete) {
    const std::vector<uint32_t> codeA = {9000, 4500, 560, 560, 560, 1690, 560};
    const std::vector<uint32_t> codeB = {9000, 4500, 560, 1690, 560, 560, 560};
    const std::vector<uint32_t> repeat = {9000, 2250, 560};
    const std::vector<model::RemoteKey> framingKeys = {
        {"Short", kShort}, {"Long", kLong}, {"Double", kDouble}};
    const std::vector<model::RemoteKey> heldKeys = {{"HeldA", Join({codeA, {40000}, repeat})}, {"B", codeB}};
    const std::vector<model::RemoteKey> twiceKeys = {{"Short", kShort},
                                                     {"Twice", Join({kShort, {1500000}, kShort})}};
    const std::vector<model::RemoteKey> hugeKeys = {
        {"Empty", {}}, {"Short", kShort}, {"Huge", Join({kShort, {0x80000000u}})}};
    const std::vector<model::RemoteKey> sameEndKeys = {
        {"Tail", kShort}, {"Whole", Join({{4500}, kShort})}, {"WholeToo", Join({{4500}, kShort})}};
    struct Case {
        const char* what;
        const std::vector<model::RemoteKey>& keys;
        std::vector<Duration> stream;
        bool silenceAtEnd;
        std::vector<Recognition> expected;
    };
    const Case cases[] = {
        {"a short key inside a long press", framingKeys, Join({kLong, {kSilence}}), false, {{1, 7}}},
        {"a key no longer key can extend fires at once", framingKeys, kLong, false, {{1, 7}}},
        {"a multi-frame key, 40 ms later another press",
         framingKeys,
         Join({kDouble, {40000}, kLong, {kSilence}}),
         false,
         {{2, 7}, {1, 15}}},
        {"a gap the two-frame key accepts, then another code ends it",
         framingKeys,
         Join({kShort, {40000}, kLong, {kSilence}}),
         false,
         {{0, 3}, {1, 11}}},
        {"a gap just longer than the two-frame key accepts",
         framingKeys,
         Join({kShort, {40500}, kLong, {40500}, kShort, {kSilence}}),
         false,
         {{0, 3}, {1, 11}, {0, 15}}},
        {"a gap it accepts, and the second frame",
         framingKeys,
         Join({kShort, {40499}, kShort, {kSilence}}),
         false,
         {{2, 7}}},
        {"the timeout, with no duration after the code", framingKeys, kShort, true, {{0, 3}}},
        {"no silence yet: the candidate waits", framingKeys, kShort, false, {}},
        {"a key learned while held, then another key held",
         heldKeys,
         Join({codeB, {40000}, repeat, {96000}, repeat, {120000}, codeA, {40000}, repeat, {96000}, repeat}),
         true,
         {{1, 7}, {0, 27}}},
        {"a key learned from two presses, 1.5 s apart",
         twiceKeys,
         Join({kShort, {200000}, kShort, {1500000}, kShort}),
         true,
         {{0, 3}, {1, 11}}},
        {"keys without samples or with one of 2^31 µs hold nothing back",
         hugeKeys,
         Join({kShort, {kSilence}, kShort}),
         false,
         {{1, 3}, {1, 7}}},
        {"the longer match at the same end, then key order",
         sameEndKeys,
         Join({{4500}, kShort}),
         false,
         {{1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::KeyDatabase keys;
        keys.ReplaceKeys(c.keys);
        Recognizer fresh{keys, active, debugLog, dispatcher, &timers};
        EXPECT_EQ(RunOn(fresh, c.stream, c.silenceAtEnd), c.expected);
    }
}

// A key learned while held sends copies of its frames; one more than a whole key's worth is that
// key's repeat cut short by the release, not the shorter key that its first frame also is.
TEST_F(FramingTest, FramesALongerKeyTookAreNotTheCandidatesEnd) {
    const std::vector<uint32_t> prefix = {560, 1690, 560};
    const std::vector<uint32_t> second = {900, 450, 560, 560, 560};
    const std::vector<uint32_t> copy = Join({prefix, {25000}, second});
    const std::vector<model::RemoteKey> keys = {{"Prefix", prefix}, {"Held", Join({copy, {30000}, copy})}};
    const std::vector<model::RemoteKey> shortAndTriple = {
        {"Short", kShort}, {"Triple", Join({kShort, {30000}, kShort, {30000}, kShort})}};
    struct Case {
        const char* what;
        const std::vector<model::RemoteKey>& keys;
        std::vector<Duration> stream;
        bool silenceAtEnd;
        std::vector<Recognition> expected;
    };
    const Case cases[] = {
        {"a trailing copy ended by a pause",
         keys,
         Join({copy, {30000}, copy, {30000}, copy, {kSilence}}),
         false,
         {{1, 19}}},
        {"a trailing copy ended by the timeout",
         keys,
         Join({copy, {30000}, copy, {30000}, copy}),
         true,
         {{1, 19}}},
        {"a trailing copy whose next pause a glitch ends",
         keys,
         Join({copy, {30000}, copy, {30000}, copy, {30000, 40}}),
         true,
         {{1, 19}}},
        {"the shorter key on its own", keys, Join({prefix, {kSilence}}), false, {{0, 3}}},
        {"the longer key ended by a mark: the candidate was its code",
         keys,
         Join({prefix, {25000}, {3000, 450, 560}, {kSilence}}),
         false,
         {{0, 3}}},
        {"a code that ended inside the longer press is the newer candidate",
         shortAndTriple,
         Join({kShort, {30000}, kShort, {kSilence}}),
         false,
         {{0, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::KeyDatabase db;
        db.ReplaceKeys(c.keys);
        Recognizer fresh{db, active, debugLog, dispatcher, &timers};
        EXPECT_EQ(RunOn(fresh, c.stream, c.silenceAtEnd), c.expected);
    }
}

// A receiver that lengthens marks by 60 µs puts RC-MM's 167 µs marks 36 % off; with framing a
// duration within kFramingSlackUs of the sample matches too. Off, the rule is the tolerance alone.
TEST_F(FramingTest, ShortDurationsMatchWithinTheSlackWithFramingOnly) {
    model::KeyDatabase keys;
    keys.AppendKey("RcMm", {417, 278, 167, 444, 167, 611, 167});
    const std::vector<Duration> biased = {477, 218, 227, 384, 227, 551, 227};
    const std::vector<Duration> beyond = {477, 218, 268, 384, 227, 551, 227};
    struct Case {
        bool framing;
        const std::vector<Duration>& stream;
        std::vector<Recognition> expected;
    };
    const Case cases[] = {
        {true, biased, {{0, 7}}}, {false, biased, {}}, {true, beyond, {}},  // 101 µs and 60 % off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framing);
        active.activeEndOfCodeFraming = c.framing;
        Recognizer fresh{keys, active, debugLog, dispatcher, &timers};
        EXPECT_EQ(RunOn(fresh, c.stream, false), c.expected);
    }
}

// Codes of close levels (RC-MM's spaces lie 27 % apart) both match a press within the tolerance:
// with framing the press goes to the code it lies nearer, judged after taking out an even stretch
// (a remote whose clock runs slow); key order decides only without framing.
TEST_F(FramingTest, OfCodesThatBothMatchTheNearerWins) {
    model::KeyDatabase keys;
    keys.AppendKey("Level3", {417, 278, 167, 778, 167});
    keys.AppendKey("Level2", {417, 278, 167, 611, 167});
    struct Case {
        const char* what;
        bool framing;
        std::vector<Duration> stream;
        std::vector<Recognition> expected;
    };
    const Case cases[] = {
        {"a press of the second code, one space 5 % long", true, {417, 278, 167, 640, 167}, {{1, 5}}},
        {"the same press without framing: key order", false, {417, 278, 167, 640, 167}, {{0, 5}}},
        {"the second code 30 % slow, its space as long as the first code's",
         true,
         {542, 361, 217, 794, 217},
         {{1, 5}}},
        {"a press of the first code", true, {417, 278, 167, 760, 167}, {{0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        active.activeEndOfCodeFraming = c.framing;
        Recognizer fresh{keys, active, debugLog, dispatcher, &timers};
        EXPECT_EQ(RunOn(fresh, c.stream, true), c.expected);
    }
}

// RC5 stretched by 32 % (a remote whose clock runs slow): a half bit of 889 µs arrives as 1,173,
// within the 35 % tolerance of both 889 and 1,778. A key learned from two held frames that differs
// from a one-frame key in one such half bit then matches the one-frame key's press too.
TEST_F(FramingTest, ALongerCodeThatReadsADurationAtTheOtherLevelDoesNotWin) {
    const std::vector<uint32_t> frame = {889,  889, 1778, 1778, 1778, 889, 889, 1778, 889, 889,
                                         1778, 889, 889,  1778, 1778, 889, 889, 889,  889};
    std::vector<uint32_t> other = frame;  // the same frame with one bit of the other value
    other[15] = 1778;
    const std::vector<Duration> otherHeld = Join({other, {89997}, other});
    const std::vector<uint32_t> prefix(frame.begin(), frame.begin() + 9);
    auto stretched = [](const std::vector<uint32_t>& durations) {
        std::vector<Duration> out;
        for (uint32_t d : durations) out.push_back(static_cast<Duration>(d * 1.32));
        return out;
    };
    const std::vector<Duration> frameHeld = Join({frame, {90000}, frame});
    const std::vector<Duration> pressOfFrame = stretched({frameHeld.begin(), frameHeld.end()});
    const std::vector<Duration> pressOfOther = stretched({otherHeld.begin(), otherHeld.end()});
    struct Case {
        const char* what;
        bool withPrefixKey;  // a third key, the frame's first bits, matches inside the second frame
        std::vector<Duration> stream;
        std::vector<Recognition> expected;
    };
    const Case cases[] = {
        {"a held press of the one-frame key: that key, at each frame",
         false,
         pressOfFrame,
         {{0, 20}, {0, 40}}},
        {"the same with a code that ends inside the second frame", true, pressOfFrame, {{0, 20}, {0, 40}}},
        {"a held press of the two-frame key: that key", true, pressOfOther, {{1, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::KeyDatabase keys;
        keys.AppendKey("Frame", frame);
        keys.AppendKey("OtherHeld", {otherHeld.begin(), otherHeld.end()});
        if (c.withPrefixKey) keys.AppendKey("Prefix", prefix);
        Recognizer fresh{keys, active, debugLog, dispatcher, &timers};
        EXPECT_EQ(RunOn(fresh, Join({{kSilence}, c.stream}), true), c.expected);
    }
}

TEST_F(FramingTest, SilenceNeededIsWhatTheKeysHoldingTheCandidateStillAccept) {
    Run(kShort);
    // The two-frame key takes a pause of 30000 µs up to 40499 µs at 35 %.
    EXPECT_EQ(recognizer.silenceNeededUs(), 40500u);
    active.activeTolerance = 10;
    Run(Join({{kSilence}, kShort}));
    EXPECT_EQ(recognizer.silenceNeededUs(), 32999u + 1);
    Run({kSilence});
    EXPECT_EQ(recognizer.silenceNeededUs(), 0u);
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

TEST_F(FramingEngineTest, NoEdgeWithinTheSilenceNeededFiresTheCandidate) {
    // The first duration stands for the first edge; the stream ends while the two-frame key could
    // still go on.
    folder.Write("press.txt", "0 560 1690 560\n");
    CaptureEngine engine(state, db, active, debugLog, sink, timers, dispatcher);
    ASSERT_TRUE(engine.StartReplay(folder.File("press.txt"), false));
    bool drained = false;
    for (int i = 0; i < 2000 && !drained; ++i) {
        std::this_thread::sleep_for(5ms);
        drained = engine.ReplayDrained();
    }
    ASSERT_TRUE(drained);
    EXPECT_EQ(dispatcher.keys(), (std::vector<int>{0}));
    engine.StopCapture();
    engine.Join();
}

}  // namespace
}  // namespace zembrix::capture
