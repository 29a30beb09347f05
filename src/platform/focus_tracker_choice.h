#pragma once

#include <memory>

#include "platform/focus_tracker.h"

namespace zembrix::platform {

// The focus tracker of this desktop: the foreign-toplevel one on a Wayland desktop that offers it
// (wlroots), X11's on an X11 session; nullptr elsewhere (GNOME on Wayland, no display), where
// kFocusNotTrackedText says why. KWin's needs Qt: the window looks for it first.
std::unique_ptr<FocusTracker> ConnectFocusTracker(bool waylandSession);

}  // namespace zembrix::platform
