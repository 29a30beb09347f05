#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/window_system.h"

namespace zembrix::platform {

// A window lookup made when it is first needed rather than at start, so that connecting to the
// desktop (a D-Bus round trip, a Wayland connection) never holds up the start. While the lookup
// cannot be made (the compositor not up yet) it is tried again on use, at most once per `retry`,
// and it lists no window. Thread-safe; the lookup made must be too.
class LazyWindowSystem : public WindowSystem {
  public:
    using Factory = std::function<std::unique_ptr<WindowSystem>()>;
    static constexpr std::chrono::milliseconds kDefaultRetry{1000};

    explicit LazyWindowSystem(Factory factory, std::chrono::milliseconds retry = kDefaultRetry)
        : factory_(std::move(factory)), retry_(retry) {}

    // Makes the lookup now if it is not there yet (a shell calls this once it has shown itself);
    // true when it is there.
    bool Connect();

    std::vector<TopLevelWindow> TopLevelWindows() override;
    void SetForegroundWindow(WindowId window) override;
    // False until the lookup is made: native windows exist that no lookup sees.
    bool ListsEveryWindow() const override;

  private:
    WindowSystem* Lookup();

    Factory factory_;
    std::chrono::milliseconds retry_;
    mutable std::mutex mutex_;
    std::unique_ptr<WindowSystem> lookup_;
    std::chrono::steady_clock::time_point nextTry_{};
};

}  // namespace zembrix::platform
