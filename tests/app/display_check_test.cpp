#include "display_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zembrix::app {
namespace {

// Sets an environment variable (or removes it) for the test's length.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Qt aborts the process when its platform finds no display; the window must learn it first.
// (A compositor that answers is the Wayland desktop test's part: it starts a real one.)
TEST(DisplayCheckTest, WindowStartsOnlyWithAReachableDisplayOrAnotherQtPlatform) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        bool canStart;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {":97", nullptr, nullptr, false},
        {":97", nullptr, "xcb", false},
        {nullptr, nullptr, "offscreen", true},
        {nullptr, "/nonexistent/wayland-9", "wayland", false},
        {nullptr, "/nonexistent/wayland-9", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "no DISPLAY") + " " + (c.wayland ? c.wayland : "-") +
                     " " + (c.platform ? c.platform : "-"));
        ScopedVariable display("DISPLAY", c.display);
        ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(WindowCanStart(), c.canStart);
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        EXPECT_EQ(chosen ? std::string(chosen) : "", c.platform ? c.platform : "") << "nothing chosen for Qt";
    }
}

}  // namespace
}  // namespace zembrix::app
