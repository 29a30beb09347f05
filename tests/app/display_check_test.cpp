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

// Qt aborts the process when no X server answers; the window must learn it first.
TEST(DisplayCheckTest, WindowStartsOnlyWithAReachableDisplayOrAnotherQtPlatform) {
    struct Case {
        const char* display;
        const char* platform;
        bool canStart;
    };
    for (Case c : {Case{nullptr, nullptr, false}, Case{":97", nullptr, false}, Case{":97", "xcb", false},
                   Case{nullptr, "offscreen", true}}) {
        SCOPED_TRACE(std::string(c.display ? c.display : "no DISPLAY") + " " +
                     (c.platform ? c.platform : "-"));
        ScopedVariable display("DISPLAY", c.display);
        ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(WindowCanStart(), c.canStart);
    }
}

}  // namespace
}  // namespace zembrix::app
