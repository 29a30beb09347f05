#include "platform/lazy_window_system.h"

#include <gtest/gtest.h>

#include "platform/combined_window_system.h"

namespace zembrix::platform {
namespace {

class ListedWindows : public WindowSystem {
  public:
    std::vector<TopLevelWindow> TopLevelWindows() override { return {{7, "foot", "Terminal"}}; }
    void SetForegroundWindow(WindowId window) override { activated.push_back(window); }
    std::vector<WindowId> activated;
};

class NoWindows : public ListedWindows {
  public:
    std::vector<TopLevelWindow> TopLevelWindows() override { return {}; }
};

// A compositor that is not up yet: nothing listed and not every window claimed; it is asked again
// only after the retry time, and once there it is kept.
TEST(LazyWindowSystemTest, LookupIsMadeOnUseAndTriedAgainUntilThere) {
    struct Case {
        const char* name;
        std::chrono::milliseconds retry;
        int attemptsAfterThreeUses;  // the lookup is not there for the first attempt
        bool listsAfter;
    };
    const Case cases[] = {
        {"tried on every use once the retry time passed", std::chrono::milliseconds(0), 2, true},
        {"not tried again within the retry time", std::chrono::hours(1), 1, false},
    };
    for (const Case& c : cases) {
        int attempts = 0;
        ListedWindows* made = nullptr;
        LazyWindowSystem lazy(
            [&]() -> std::unique_ptr<WindowSystem> {
                if (++attempts == 1) return nullptr;
                auto lookup = std::make_unique<ListedWindows>();
                made = lookup.get();
                return lookup;
            },
            c.retry);
        EXPECT_EQ(attempts, 0) << c.name;  // nothing at construction
        EXPECT_TRUE(lazy.TopLevelWindows().empty()) << c.name;
        lazy.TopLevelWindows();
        lazy.SetForegroundWindow(7);
        EXPECT_EQ(attempts, c.attemptsAfterThreeUses) << c.name;
        EXPECT_EQ(lazy.ListsEveryWindow(), c.listsAfter) << c.name;
        if (c.listsAfter) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->activated, std::vector<WindowId>{7}) << c.name;
        }
    }
}

// Combined with the X11 lookup, a native lookup that is not there yet does not claim every window.
TEST(LazyWindowSystemTest, CombinedListsEveryWindowOnlyOnceTheNativeLookupIsThere) {
    NoWindows x11;
    bool there = false;
    auto native = std::make_unique<LazyWindowSystem>(
        [&]() -> std::unique_ptr<WindowSystem> {
            return there ? std::make_unique<ListedWindows>() : nullptr;
        },
        std::chrono::milliseconds(0));
    LazyWindowSystem* lazy = native.get();
    CombinedWindowSystem windows(x11, std::move(native), true);
    EXPECT_FALSE(windows.ListsEveryWindow());
    there = true;
    EXPECT_TRUE(lazy->Connect());
    EXPECT_TRUE(windows.ListsEveryWindow());
    ASSERT_EQ(windows.TopLevelWindows().size(), 1u);
    EXPECT_EQ(windows.TopLevelWindows()[0].id, 7 | kNativeWindowTag);
}

}  // namespace
}  // namespace zembrix::platform
