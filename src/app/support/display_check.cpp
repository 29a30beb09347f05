#include "display_check.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <string_view>

namespace zembrix::app {
namespace {

bool XServerAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace

bool WaylandCompositorAnswers() {
    // Without a runtime folder the client library only complains; it would find no socket anyway.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && std::getenv("WAYLAND_SOCKET") == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        if (name == nullptr || name[0] != '/') return false;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    wl_display_disconnect(display);
    return true;
}

bool WindowCanStart() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        const std::string_view chosen(platform);
        if (chosen.rfind("xcb", 0) == 0) return XServerAnswers();
        if (chosen.rfind("wayland", 0) == 0) return WaylandCompositorAnswers();
        return true;  // offscreen, vnc, ...: Qt brings its own
    }
    if (XServerAnswers()) return true;
    if (!WaylandCompositorAnswers()) return false;
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    return true;
}

}  // namespace zembrix::app
