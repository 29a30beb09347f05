#include "capture/signal_history.h"

#include <gtest/gtest.h>

#include "capture/capture_state.h"

namespace zembrix::capture {
namespace {

TEST(SignalHistoryTest, LastSignalIsThePressAfterTheLastSilence) {
    struct Case {
        const char* what;
        std::vector<Duration> durations;
        std::vector<Duration> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"only silence", {50000, 60000}, {}},
        {"a press and its silence after two presses", {50000, 1, 2, 50000, 3, 4, 5, 70000}, {3, 4, 5}},
        {"a press still coming in", {9, 50000, 3, 4}, {3, 4}},
        {"a duration of exactly the silence ends the press", {1, 2, 10000, 3}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LastSignal(c.durations, 10000), c.expected);
    }
}

TEST(SignalHistoryTest, CaptureKeepsTheNewestEdgesUpToTheCapacity) {
    CaptureState state;
    for (Duration d = 1; d <= SignalHistory::kCapacity + 3; ++d) state.AppendEdge(d);
    const std::vector<Duration> newest = state.history.Newest();
    ASSERT_EQ(newest.size(), SignalHistory::kCapacity);
    EXPECT_EQ(newest.front(), 4u);
    EXPECT_EQ(newest.back(), SignalHistory::kCapacity + 3);
    EXPECT_EQ(state.history.version(), SignalHistory::kCapacity + 3);
}

}  // namespace
}  // namespace zembrix::capture
