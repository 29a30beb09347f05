#include <gtest/gtest.h>

#include "ui/desktop_app.h"

namespace zembrix::ui {
namespace {

TEST(RunUnderXWayland, OnlyOnWaylandWithAnXDisplayAndNoPlatformChosen) {
    struct Case {
        const char* chosen;
        bool wayland;
        const char* display;
        bool xwayland;
    } cases[] = {
        {nullptr, true, ":0", true},     {"", true, ":1", true},
        {"wayland", true, ":0", false},                                  // the user's choice is kept
        {nullptr, true, nullptr, false},                                 // no XWayland: native it is
        {nullptr, true, "", false},      {nullptr, false, ":0", false},  // an X11 session needs nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunUnderXWayland(c.chosen, c.wayland, c.display), c.xwayland)
            << (c.chosen ? c.chosen : "(unset)") << " " << c.wayland << " "
            << (c.display ? c.display : "(unset)");
    }
}

}  // namespace
}  // namespace zembrix::ui
