#pragma once

#include <string>
#include <vector>

namespace zembrix::platform {

using WindowId = unsigned long;

// A top-level window as the desktop lists it.
struct TopLevelWindow {
    WindowId id = 0;
    std::string className;  // class part of the window's class hint
    std::string title;      // UTF-8

    bool operator==(const TopLevelWindow&) const = default;
};

// The desktop's top-level windows and the means to bring one forward; X11 in the program, a fake
// in tests.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // In the desktop's order, the topmost first where the desktop knows a stacking order.
    virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
    // Makes the window the active one with the keyboard focus; the result is not checked.
    virtual void SetForegroundWindow(WindowId window) = 0;
    // False where the desktop keeps some windows out of the list (native Wayland windows on a
    // desktop without a lookup for them): a window not found may still be open then.
    virtual bool ListsEveryWindow() const { return true; }
    // Why the last TopLevelWindows() could not ask the desktop (it did not answer); empty when it
    // could. A window not found then says that instead of only "not found".
    virtual std::string LookupFailure() const { return {}; }
};

}  // namespace zembrix::platform
