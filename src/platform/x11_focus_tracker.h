#pragma once

#include <memory>
#include <thread>

#include "platform/focus_tracker.h"
#include "platform/x11_connection.h"

namespace zembrix::platform {

// The window in front on X11: the window manager's _NET_ACTIVE_WINDOW on the root window, and the
// title of that window, both followed by their PropertyNotify events on a connection and thread of
// the tracker's own, which sleeps in poll() until the server or Stop() wakes it.
class X11FocusTracker : public FocusTracker {
  public:
    // displayName: nullptr for $DISPLAY. nullptr when the display cannot be opened.
    static std::unique_ptr<X11FocusTracker> Connect(const char* displayName = nullptr);
    ~X11FocusTracker() override;

    bool Start(Listener listener) override;
    void Stop() override;

  private:
    X11FocusTracker(std::unique_ptr<X11Connection> connection, int serverFd, int wakeFd);
    void Run();

    std::unique_ptr<X11Connection> connection_;
    int serverFd_;
    int wakeFd_;
    Listener listener_;
    std::thread thread_;
};

}  // namespace zembrix::platform
