#pragma once

#include <functional>
#include <string>

namespace zembrix::platform {

// The window in front as the desktop names it: the class (X11's WM_CLASS, a Wayland app id) and
// the title. Both empty while no window has the focus.
struct FocusedWindow {
    std::string className;
    std::string title;

    bool operator==(const FocusedWindow&) const = default;
};

// What the desktop says when it does not tell which window is in front (GNOME on Wayland, X11
// without a window manager that keeps _NET_ACTIVE_WINDOW).
constexpr const char* kFocusNotTrackedText =
    "This desktop does not say which window is in front: Groups stay as chosen by hand";

// Follows the window in front: Start() reports it once, then at every change (another window, or a
// new title of the same one), on a thread of the tracker's own that sleeps until the desktop tells
// it something. The real ones talk to X11, wlroots or KWin; tests use a fake.
class FocusTracker {
  public:
    using Listener = std::function<void(const FocusedWindow&)>;

    virtual ~FocusTracker() = default;
    // False when it cannot follow the focus (the reason is on stderr).
    virtual bool Start(Listener listener) = 0;
    // No call of the listener is under way or follows once it returns.
    virtual void Stop() = 0;
};

}  // namespace zembrix::platform
