/*
 * Checks that a combined window lookup lists native windows before X11 ones and marks native ids
 * with kNativeWindowTag. It also checks that each foreground request goes only to the lookup that
 * listed that id. Without a native lookup, the listing is X11 only, the every-window flag is
 * passed through as given, and a tagged id reaches neither lookup.
 */
#include "platform/combined_window_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "action_fakes.h"
#include "actions/target_window_finder.h"

namespace zembrix::platform {
namespace {

using ::testing::ElementsAre;
using namespace actions::testing;  // the fakes

TEST(CombinedWindowSystem, NativeWindowsComeFirstAndActivationGoesToTheLookupThatListedThem) {
    EventLog x11Log, nativeLog;
    FakeWindowSystem x11{x11Log, {{0x1c00007, "xterm", "Shell"}}};
    auto native =
        std::make_unique<FakeWindowSystem>(nativeLog, std::vector<TopLevelWindow>{{3, "mpv", "Film"}});
    CombinedWindowSystem windows(x11, std::move(native), true);

    // The native window's id 3 is listed as 3 | kNativeWindowTag so that it stays apart from X11
    // ids. The tag is removed again before the native lookup sees the id, since its log reads
    // "foreground 3".
    EXPECT_THAT(windows.TopLevelWindows(), ElementsAre(TopLevelWindow{3 | kNativeWindowTag, "mpv", "Film"},
                                                       TopLevelWindow{0x1c00007, "xterm", "Shell"}));
    std::optional<WindowId> film = actions::FindTargetWindow(windows, std::string("MPV"), std::nullopt);
    ASSERT_TRUE(film);
    windows.SetForegroundWindow(*film);
    windows.SetForegroundWindow(0x1c00007);
    EXPECT_THAT(nativeLog.events(), ElementsAre("foreground 3"));
    EXPECT_THAT(x11Log.events(), ElementsAre("foreground " + std::to_string(0x1c00007)));
}

TEST(CombinedWindowSystem, WithoutANativeLookupOnlyX11WindowsAndTheFlagAsGiven) {
    EventLog log;
    FakeWindowSystem x11{log, {{5, "xterm", "Shell"}}};
    CombinedWindowSystem windows(x11, nullptr, false);
    EXPECT_THAT(windows.TopLevelWindows(), ElementsAre(TopLevelWindow{5, "xterm", "Shell"}));
    EXPECT_FALSE(windows.ListsEveryWindow());
    windows.SetForegroundWindow(5 | kNativeWindowTag);  // a stale native id goes nowhere
    EXPECT_TRUE(log.events().empty());
}

}  // namespace
}  // namespace zembrix::platform
