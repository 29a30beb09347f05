#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/window_system.h"

namespace zembrix::platform {

// Native windows of a wlroots desktop (Sway, Hyprland, ...) through its foreign-toplevel protocol:
// each window's title, its app id as the class, and activation on our seat. The compositor keeps
// sending the list; each call first reads what it sent since. A compositor drops a client that
// leaves too much unread (a window changing its title all day): the next call then connects anew.
// Thread-safe.
class WlrToplevelWindowSystem : public WindowSystem {
  public:
    // nullptr when there is no Wayland display or the compositor does not offer the protocol.
    // displayName: nullptr for $WAYLAND_DISPLAY.
    static std::unique_ptr<WlrToplevelWindowSystem> Connect(const char* displayName = nullptr);
    ~WlrToplevelWindowSystem() override;

    std::vector<TopLevelWindow> TopLevelWindows() override;
    void SetForegroundWindow(WindowId window) override;

    struct Connection;

  private:
    WlrToplevelWindowSystem(std::unique_ptr<Connection> connection, const char* displayName);
    // A working connection: the one there is, or a new one when the compositor dropped it.
    bool Connected();

    std::mutex mutex_;
    std::string displayName_;  // empty for $WAYLAND_DISPLAY
    std::unique_ptr<Connection> connection_;
};

}  // namespace zembrix::platform
