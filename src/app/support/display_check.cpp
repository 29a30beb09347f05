#include "display_check.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

namespace zembrix::app {

bool WindowCanStart() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::string_view(platform).rfind("xcb", 0) != 0)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace zembrix::app
