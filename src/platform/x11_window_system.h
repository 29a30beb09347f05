#pragma once

#include "platform/window_system.h"
#include "platform/x11_connection.h"

namespace zembrix::platform {

// Top-level windows: the window manager's _NET_CLIENT_LIST when it keeps one, else the children of
// the root window (the client window below a frame, the one with WM_STATE). Activation: a
// _NET_ACTIVE_WINDOW request to a window manager that supports it, else raising the window and
// giving it the input focus ourselves.
class X11WindowSystem : public WindowSystem {
  public:
    explicit X11WindowSystem(X11Connection& connection) : connection_(connection) {}

    std::vector<TopLevelWindow> TopLevelWindows() override;
    void SetForegroundWindow(WindowId window) override;
    // Whether keys sent through this server can reach the window in front: false when there is no
    // server, or when the window manager keeps _NET_ACTIVE_WINDOW and it names no window (under
    // XWayland: a native Wayland window is in front). True where the manager does not tell.
    bool XClientInFront();

  private:
    X11Connection& connection_;
};

}  // namespace zembrix::platform
