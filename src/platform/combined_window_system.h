#pragma once

#include <memory>

#include "platform/window_system.h"

namespace zembrix::platform {

// The windows of a Wayland desktop come from two lookups: X11 for the programs under XWayland, the
// desktop's own for native ones. Native ids carry this bit so that activation goes to the lookup
// that listed the window (X11 ids never reach it: they have 29 bits).
constexpr WindowId kNativeWindowTag = WindowId{1} << 40;

// Both lookups as one: native windows first, then X11 ones. `native` may be null (an X11 session,
// or a desktop without a native lookup); `listsEveryWindow` is false where native windows exist
// but cannot be listed.
class CombinedWindowSystem : public WindowSystem {
  public:
    CombinedWindowSystem(WindowSystem& x11, std::unique_ptr<WindowSystem> native, bool listsEveryWindow)
        : x11_(x11), native_(std::move(native)), listsEveryWindow_(listsEveryWindow) {}

    std::vector<TopLevelWindow> TopLevelWindows() override;
    void SetForegroundWindow(WindowId window) override;
    // A native lookup not made yet (see LazyWindowSystem) does not list every window either.
    bool ListsEveryWindow() const override {
        return listsEveryWindow_ && (!native_ || native_->ListsEveryWindow());
    }
    std::string LookupFailure() const override { return native_ ? native_->LookupFailure() : std::string(); }
    bool hasNativeLookup() const { return native_ != nullptr; }

  private:
    WindowSystem& x11_;
    std::unique_ptr<WindowSystem> native_;
    bool listsEveryWindow_;
};

}  // namespace zembrix::platform
