#pragma once

#include <memory>
#include <thread>

#include "platform/focus_tracker.h"

namespace zembrix::platform {

// The window in front on a wlroots desktop (Sway, Hyprland, ...): the foreign-toplevel handle in the
// activated state, its app id as the class and its title, on a Wayland connection and thread of
// the tracker's own that sleeps in poll() until the compositor or Stop() wakes it.
class WlrFocusTracker : public FocusTracker {
  public:
    // nullptr when there is no Wayland display or the compositor does not offer the protocol.
    // displayName: nullptr for $WAYLAND_DISPLAY.
    static std::unique_ptr<WlrFocusTracker> Connect(const char* displayName = nullptr);
    ~WlrFocusTracker() override;

    bool Start(Listener listener) override;
    void Stop() override;

    struct Connection;

  private:
    WlrFocusTracker(std::unique_ptr<Connection> connection, int wakeFd);
    void Run();

    std::unique_ptr<Connection> connection_;
    int wakeFd_;
    Listener listener_;
    std::thread thread_;
};

}  // namespace zembrix::platform
