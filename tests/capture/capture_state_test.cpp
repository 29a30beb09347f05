#include "capture/capture_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "../model/temp_folder.h"
#include "capture/debug_log.h"
#include "capture/signal_blink.h"
#include "capture_fakes.h"

namespace zembrix::capture {
namespace {

std::vector<Duration> DrainHandOver(CaptureState& state) {
    std::vector<Duration> taken;
    Duration d = 0;
    while (state.TakeHandedOver(d)) taken.push_back(d);
    return taken;
}

TEST(CaptureStateTest, FirstEdgeIsNeverHandedOverAndEveryLaterOneIs) {
    CaptureState state;
    state.AppendEdge(123456789);  // time since start: no duration of any code
    EXPECT_FALSE(state.handOverEvent().WaitFor(std::chrono::milliseconds(0)));
    state.AppendEdge(560);
    EXPECT_TRUE(state.handOverEvent().WaitFor(std::chrono::milliseconds(0)));
    state.AppendEdge(1690);
    EXPECT_EQ(state.edgeCount.load(), 3);
    EXPECT_EQ(DrainHandOver(state), (std::vector<Duration>{560, 1690}));
    EXPECT_EQ(state.handOverCount(), 0u);
    // Learning was off: its list stayed untouched.
    EXPECT_TRUE(state.CopyLearningList().durations.empty());
}

// Recognition that fell a whole ring behind: what waited is lost (counted as discarded, so a
// replay still drains), the duration that overflowed starts afresh after a loss mark, and the ring
// never grows.
TEST(CaptureStateTest, FullHandOverListIsLostDataNotGrowth) {
    CaptureState state;
    EXPECT_TRUE(state.AppendEdge(100000));  // the first edge
    for (size_t i = 0; i < CaptureState::kHandOverCapacity; ++i)
        ASSERT_TRUE(state.AppendEdge(560 + static_cast<Duration>(i % 2) * 1130));
    EXPECT_EQ(state.handOverCount(), CaptureState::kHandOverCapacity);
    EXPECT_FALSE(state.AppendEdge(9000));
    EXPECT_EQ(state.handOverCount(), 1u);
    EXPECT_EQ(state.handOverDiscarded(), CaptureState::kHandOverCapacity);
    EXPECT_EQ(state.handedOverTotal(), CaptureState::kHandOverCapacity + 1);
    EXPECT_TRUE(state.AppendEdge(4500));
    Duration d = 0;
    bool lossBefore = false;
    ASSERT_TRUE(state.TakeHandedOver(d, lossBefore));
    EXPECT_EQ(d, 9000u);
    EXPECT_TRUE(lossBefore);
    ASSERT_TRUE(state.TakeHandedOver(d, lossBefore));
    EXPECT_EQ(d, 4500u);
    EXPECT_FALSE(lossBefore);
}

TEST(CaptureStateTest, LearningGetsEveryEdgeAndTheResetGatesTheNextOneAgain) {
    CaptureState state;
    state.AppendEdge(1);
    state.AppendEdge(2);
    state.learningActive = 1;
    state.ClearHandOverList();
    state.ClearLearningList();
    EXPECT_EQ(state.edgeCount.load(), 0);
    state.AppendEdge(40000);
    state.AppendEdge(9000);
    state.AppendEdge(4500);
    CaptureState::LearningCopy copy = state.CopyLearningList();
    EXPECT_EQ(copy.durations, (std::vector<Duration>{40000, 9000, 4500}));
    EXPECT_EQ(copy.edgeCount, 3);
    EXPECT_EQ(DrainHandOver(state), (std::vector<Duration>{9000, 4500}));
    EXPECT_EQ(state.handOverDiscarded(), 1u);
    EXPECT_EQ(state.handedOverTotal(), 3u);
}

TEST(CaptureStateTest, LearningCopyAlwaysAgreesWithEdgeCount) {
    CaptureState state;
    state.learningActive = 1;
    std::atomic<bool> done{false};
    std::thread edges([&] {
        for (int i = 0; i < 20000; ++i) state.AppendEdge(static_cast<Duration>(i));
        done = true;
    });
    int checks = 0;
    while (!done || checks == 0) {
        if (checks % 50 == 0) state.ClearLearningList();
        CaptureState::LearningCopy copy = state.CopyLearningList();
        ASSERT_EQ(static_cast<int32_t>(copy.durations.size()), copy.edgeCount);
        ++checks;
    }
    edges.join();
}

TEST(AutoResetEventTest, OneSetWakesOneWaitThenResets) {
    AutoResetEvent event;
    event.Set();
    event.Set();
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(0)));
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.WaitFor(std::chrono::seconds(10)));
    setter.join();
}

TEST(SignalBlinkTest, NineTicksThenTheTimerEnds) {
    using Icon = SignalBlink::Icon;
    SignalBlink blink;
    EXPECT_FALSE(blink.running());
    blink.Start();
    EXPECT_TRUE(blink.running());
    const Icon expected[] = {Icon::kSignalRed,   Icon::kSignalGreen, Icon::kSignalRed,
                             Icon::kSignalGreen, Icon::kSignalRed,   Icon::kSignalGreen,
                             Icon::kIdleGrey,    Icon::kUnchanged,   Icon::kUnchanged};
    for (int t = 0; t < 9; ++t) {
        SCOPED_TRACE(t);
        SignalBlink::Step step = blink.Tick();
        EXPECT_EQ(step.icon, expected[t]);
        EXPECT_EQ(step.killTimer, t == 8);
        EXPECT_EQ(blink.running(), t < 8);
    }
    // A tick already queued when the timer was killed changes nothing.
    SignalBlink::Step late = blink.Tick();
    EXPECT_EQ(late.icon, Icon::kUnchanged);
    EXPECT_FALSE(late.killTimer);
    // The next blink starts from the top.
    blink.Start();
    EXPECT_EQ(blink.Tick().icon, Icon::kSignalRed);
}

TEST(DebugLogTest, LineFeedsBecomeCrLfAndWritesAfterCloseAreLost) {
    zembrix::testing::TempFolder folder;
    DebugLog log;
    EXPECT_FALSE(log.enabled());
    log.Write("before open\n");
    ASSERT_TRUE(log.Open(folder.File("Zembrix_Debug.txt")));
    EXPECT_TRUE(log.enabled());
    log.Write("a\nb");
    log.Write(" X \n\n");
    log.Close();
    log.Write("after close\n");
    EXPECT_TRUE(log.enabled());  // debug mode stays on for the run
    EXPECT_EQ(folder.Read("Zembrix_Debug.txt"), "a\r\nb X \r\n\r\n");
    // Opening again truncates.
    ASSERT_TRUE(log.Open(folder.File("Zembrix_Debug.txt")));
    log.Close();
    EXPECT_EQ(folder.Read("Zembrix_Debug.txt"), "");
    EXPECT_FALSE(log.Open(folder.File("missing-folder/x.txt")));
}

}  // namespace
}  // namespace zembrix::capture
