#include "platform/combined_window_system.h"

namespace zembrix::platform {

std::vector<TopLevelWindow> CombinedWindowSystem::TopLevelWindows() {
    std::vector<TopLevelWindow> windows;
    if (native_) {
        for (TopLevelWindow window : native_->TopLevelWindows()) {
            window.id |= kNativeWindowTag;
            windows.push_back(std::move(window));
        }
    }
    for (TopLevelWindow& window : x11_.TopLevelWindows()) windows.push_back(std::move(window));
    return windows;
}

void CombinedWindowSystem::SetForegroundWindow(WindowId window) {
    if (window & kNativeWindowTag) {
        if (native_) native_->SetForegroundWindow(window & ~kNativeWindowTag);
        return;
    }
    x11_.SetForegroundWindow(window);
}

}  // namespace zembrix::platform
