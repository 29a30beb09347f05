// What the GNOME Shell back-ends make of the session and of the extension's words; the extension
// itself is tested on a real GNOME Shell (tests/e2e/gnome_shell_e2e.cpp).
#include <gtest/gtest.h>

#include "platform/qt/gnome_shell.h"
#include "platform/qt/gnome_shell_focus_tracker.h"
#include "platform/qt/gnome_shell_hot_keys.h"

namespace zembrix::ui {
namespace {

using platform::GnomeShell;
using platform::GnomeShellFocusTracker;
using platform::GnomeShellHotKeys;

TEST(GnomeShellBackEnds, KnowsAGnomeWaylandSessionByItsEnvironment) {
    struct Case {
        const char* desktop;
        const char* waylandDisplay;
        bool gnome;
    };
    for (const Case& c :
         {Case{"GNOME", "wayland-0", true}, Case{"ubuntu:GNOME", "wayland-0", true},
          Case{"gnome", "wayland-1", true}, Case{"GNOME-Classic:GNOME", "wayland-0", true},
          Case{"GNOME", "", false}, Case{"GNOME", nullptr, false}, Case{"KDE", "wayland-0", false},
          Case{nullptr, "wayland-0", false}, Case{"GNOMEish", "wayland-0", false}}) {
        SCOPED_TRACE(std::string(c.desktop ? c.desktop : "(unset)") + " / " +
                     (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
        EXPECT_EQ(GnomeShell::IsGnomeWaylandSession(c.desktop, c.waylandDisplay), c.gnome);
    }
}

TEST(GnomeShellBackEnds, TurnsPortalTriggersIntoGtkAccelerators) {
    const std::pair<const char*, const char*> cases[] = {
        {"CTRL+ALT+F9", "<Control><Alt>F9"},
        {"SHIFT+LOGO+a", "<Shift><Super>a"},
        {"CTRL+ALT+SHIFT+plus", "<Control><Alt><Shift>plus"},
        {"F10", "F10"},
        {"CTRL+", ""},     // no key
        {"HYPER+F9", ""},  // a modifier the portal does not name
        {"", ""},
    };
    for (const auto& [trigger, accelerator] : cases) {
        SCOPED_TRACE(trigger);
        EXPECT_EQ(GnomeShellHotKeys::GtkAccelerator(trigger), accelerator);
    }
}

// The class is Mutter's (the X11 class, or the Wayland app id); a window without one goes by its
// desktop file's name; no window in front is nothing.
TEST(GnomeShellBackEnds, NamesTheWindowInFrontByClassElseByAppId) {
    EXPECT_EQ(GnomeShellFocusTracker::Focused({7, "Big Buck Bunny", "mpv", "mpv.desktop"}),
              (platform::FocusedWindow{"mpv", "Big Buck Bunny"}));
    EXPECT_EQ(GnomeShellFocusTracker::Focused({7, "Files", "", "org.gnome.Nautilus.desktop"}),
              (platform::FocusedWindow{"org.gnome.Nautilus", "Files"}));
    EXPECT_EQ(GnomeShellFocusTracker::Focused({7, "Untitled", "", ""}),
              (platform::FocusedWindow{"", "Untitled"}));
    EXPECT_EQ(GnomeShellFocusTracker::Focused({0, "", "", ""}), platform::FocusedWindow{});
}

}  // namespace
}  // namespace zembrix::ui
