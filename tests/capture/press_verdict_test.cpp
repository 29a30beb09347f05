/*
 * Checks JudgePress, which takes one captured press and the key database and reports three things:
 * the keys recognised in it, where the first recognised code ends, and otherwise the closest key
 * with how many durations fall outside the tolerance band. A second test replays a file through
 * CaptureEngine, with DispatchGate holding or releasing dispatch. It then cuts the newest press
 * out of the signal history with LastSignal and judges it. The fixture's keys are Power at index 0
 * and Mute at index 1.
 */
#include "capture/press_verdict.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "../model/temp_folder.h"
#include "capture/capture_engine.h"
#include "capture/dispatch_gate.h"
#include "capture/press_learning.h"
#include "capture_fakes.h"

namespace zembrix::capture {
namespace {

using namespace std::chrono_literals;
using Durations = std::vector<Duration>;

// Both codes share a header and have nine durations. They differ only at indices 3, 5 and 7, so a
// press of one lies outside the band of the other at three places.
const Durations kPower = {9000, 4500, 560, 1690, 560, 560, 560, 1690, 560};
const Durations kMute = {9000, 4500, 560, 560, 560, 1690, 560, 560, 560};

Durations Join(std::initializer_list<Durations> parts) {
    Durations out;
    for (const Durations& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class PressVerdictTest : public ::testing::Test {
  protected:
    PressVerdictTest() {
        db.AppendKey("Power", kPower);
        db.AppendKey("Mute", kMute);
    }

    model::KeyDatabase db;
    model::ActiveValues active;
};

TEST_F(PressVerdictTest, SaysWhatAPressIsRecognisedAsOrWhichKeyItCameClosestTo) {
    Durations offBy2 = kPower;
    // Raising Power's two 1690 durations to 3000 makes the press match no key, yet it still lies
    // nearest Power, with two durations outside the band.
    offBy2[3] = 3000;
    offBy2[7] = 3000;
    struct Case {
        const char* name;
        Durations press;
        std::vector<int> recognised;
        size_t firstCodeEnd;
        int closestKey;
        size_t outsideBand;
    };
    // The table expects firstCodeEnd 0 when nothing is recognised and closestKey -1 when something
    // is. The short press has only Power's first three durations, so the six Power has beyond them
    // count as outside the band.
    const Case cases[] = {
        {"a clean press", kPower, {0}, kPower.size(), -1, 0},
        {"a held button fires once per code", Join({kMute, {40000}, kMute}), {1, 1}, kMute.size(), -1, 0},
        {"two durations too long", offBy2, {}, 0, 0, 2},
        {"a flash before does not hide the closest key", Join({{200, 30000}, offBy2}), {}, 0, 0, 2},
        {"a press shorter than every key counts the missing durations", {9000, 4500, 560}, {}, 0, 0, 6},
    };
    // Every case must give the same verdict with end-of-code framing off and on.
    for (bool framing : {false, true}) {
        active.activeEndOfCodeFraming = framing;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (framing ? ", framing" : ""));
            const PressVerdict verdict = JudgePress(c.press, db, active);
            EXPECT_EQ(verdict.recognised, c.recognised);
            EXPECT_EQ(verdict.firstCodeEnd, c.firstCodeEnd);
            EXPECT_EQ(verdict.closestKey, c.closestKey);
            EXPECT_EQ(verdict.outsideBand, c.outsideBand);
        }
    }
    model::KeyDatabase empty;
    // With no keys there is nothing to be closest to.
    EXPECT_EQ(JudgePress(kPower, empty, active).closestKey, -1);
}

// The Learn Key page's Test mode on a replayed stream: while dispatch is held nothing runs, and the
// last press in the signal history is judged as recognition sees it.
TEST_F(PressVerdictTest, TestModeOnAReplayDispatchesNothingAndJudgesTheLastPress) {
    zembrix::testing::TempFolder folder;
    std::ostringstream stream;
    // The file holds one duration per line: a long lead, Mute, a long gap, then Power, so with
    // dispatch released the keys arrive in the order 1, 0.
    for (Duration d : Join({{500000}, kMute, {700000}, kPower})) stream << d << "\n";
    folder.Write("presses.txt", stream.str());

    for (int held : {1, 0}) {
        SCOPED_TRACE(held);
        CaptureState state;
        state.dispatchHeld = held;
        DebugLog debugLog;
        model::RecordingMessageSink sink;
        testing::RecordingTimers timers;
        testing::RecordingDispatcher dispatcher;
        DispatchGate gate(dispatcher, state);
        CaptureEngine engine(state, db, active, debugLog, sink, timers, gate);
        ASSERT_TRUE(engine.StartReplay(folder.File("presses.txt"), false));
        // Replay goes on while the test polls until it is drained, for at most 2000 × 5 ms = 10 s.
        for (int i = 0; i < 2000 && !engine.ReplayDrained(); ++i) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(engine.ReplayDrained());
        engine.StopCapture();
        engine.Join();
        EXPECT_EQ(dispatcher.keys(), held ? std::vector<int>{} : (std::vector<int>{1, 0}));
        // The 700000 gap before Power separates it from Mute, so the newest signal cut at
        // kPressGapUs is Power alone.
        const Durations last = LastSignal(state.history.Newest(), kPressGapUs);
        EXPECT_EQ(last, kPower);
        EXPECT_EQ(JudgePress(last, db, active).recognised, std::vector<int>{0});
    }
}

}  // namespace
}  // namespace zembrix::capture
