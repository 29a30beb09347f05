#pragma once

#include <memory>
#include <mutex>

#include "platform/window_system.h"

namespace zembrix::platform {

// Native windows of a wlroots desktop (Sway, Hyprland, ...) through its foreign-toplevel protocol:
// each window's title, its app id as the class, and activation on our seat. The compositor keeps
// sending the list; each call first reads what it sent since. Thread-safe.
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
    explicit WlrToplevelWindowSystem(std::unique_ptr<Connection> connection);

    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace zembrix::platform
