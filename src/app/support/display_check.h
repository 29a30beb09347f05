#pragma once

namespace zembrix::app {

constexpr const char* kNoDisplayMessage =
    "No display: neither an X server nor a Wayland compositor answers here; use --headless";

// Whether the window can start, checked before Qt, which would abort without a display: the
// platform Qt was told to use (QT_QPA_PLATFORM) must answer (an X server for xcb, a compositor for
// wayland; others such as offscreen need none). Without that choice an X server on $DISPLAY is
// used, else a Wayland compositor on $WAYLAND_DISPLAY, for which QT_QPA_PLATFORM is then set so that
// the window starts natively.
bool WindowCanStart();

// Whether a Wayland compositor accepts a connection on $WAYLAND_DISPLAY (or its default socket).
bool WaylandCompositorAnswers();

}  // namespace zembrix::app
