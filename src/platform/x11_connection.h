#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

typedef struct _XDisplay Display;

namespace zembrix::platform {

// Our own connection to the X server, shared by the key sender and the window lookup. It is
// opened on first use (while the display is not there yet, again on use at most once a second, so
// a service started before the desktop finds it) and serialised by its own lock, since the
// recognition thread and the UI thread both send through it. Protocol errors (a window that vanished
// mid-lookup) are swallowed; a server that goes away marks the connection lost instead of ending the process.
class X11Connection {
  public:
    // displayName: nullptr for $DISPLAY.
    explicit X11Connection(const char* displayName = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Runs `use` with the display under the lock; false (and `use` not run) when there is no
    // display or the server went away. Each problem is reported once on stderr.
    bool With(const std::function<void(Display*)>& use);
    bool lost() const { return lost_.load(); }

  private:
    bool EnsureOpenLocked();

    std::string displayName_;
    bool useEnvironment_;
    std::mutex mutex_;
    Display* display_ = nullptr;
    bool openTried_ = false;
    static constexpr std::chrono::seconds kReopenInterval{1};
    std::chrono::steady_clock::time_point nextOpenTry_{};
    std::atomic<bool> lost_{false};
    bool lostReported_ = false;
};

}  // namespace zembrix::platform
