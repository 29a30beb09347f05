#include "platform/focus_tracker_choice.h"

#include <cstdlib>

#include "platform/wlr_focus_tracker.h"
#include "platform/x11_focus_tracker.h"

namespace zembrix::platform {

std::unique_ptr<FocusTracker> ConnectFocusTracker(bool waylandSession) {
    // Under XWayland _NET_ACTIVE_WINDOW names X windows only: it says nothing of native ones.
    if (waylandSession) return WlrFocusTracker::Connect();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    return X11FocusTracker::Connect();
}

}  // namespace zembrix::platform
