#include "platform/x11_connection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zembrix::platform {
namespace {

// Xlib's error handler is process-wide; ours ignores errors on our own connections (a window
// closed between listing and reading it) and passes every other connection's errors on.
std::mutex ourDisplaysMutex;
std::vector<Display*> ourDisplays;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;
std::once_flag errorHandlerOnce;

bool IsOurs(Display* display) {
    std::lock_guard lock(ourDisplaysMutex);
    return std::find(ourDisplays.begin(), ourDisplays.end(), display) != ourDisplays.end();
}

int OnXError(Display* display, XErrorEvent* event) {
    if (IsOurs(display)) return 0;
    return previousErrorHandler ? previousErrorHandler(display, event) : 0;
}

// Xlib's default handler ends the process; for our connections the exit handler below takes over.
int OnXIoError(Display* display) {
    if (IsOurs(display)) return 0;
    return previousIoErrorHandler ? previousIoErrorHandler(display) : 0;
}

void OnConnectionLost(Display*, void* userData) {
    // Returning (instead of exiting, Xlib's default) leaves the display dead but the process alive.
    static_cast<std::atomic<bool>*>(userData)->store(true);
}

}  // namespace

X11Connection::X11Connection(const char* displayName)
    : displayName_(displayName ? displayName : ""), useEnvironment_(displayName == nullptr) {}

X11Connection::~X11Connection() {
    if (!display_) return;
    // Closed while still ours: a server that went away unnoticed is found out now, and must reach
    // our handlers, not Xlib's default one that ends the process. A lost connection cannot be
    // closed cleanly; its memory goes with the process.
    if (!lost_) XCloseDisplay(display_);
    std::lock_guard lock(ourDisplaysMutex);
    ourDisplays.erase(std::remove(ourDisplays.begin(), ourDisplays.end(), display_), ourDisplays.end());
}

bool X11Connection::EnsureOpenLocked() {
    if (display_) return true;
    // A display not there yet (a service started before the desktop) is tried again on use, at
    // most once a second.
    const auto now = std::chrono::steady_clock::now();
    if (openTried_ && now < nextOpenTry_) return false;
    nextOpenTry_ = now + kReopenInterval;
    std::call_once(errorHandlerOnce, [] {
        previousErrorHandler = XSetErrorHandler(OnXError);
        previousIoErrorHandler = XSetIOErrorHandler(OnXIoError);
    });
    const char* name = useEnvironment_ ? nullptr : displayName_.c_str();
    display_ = XOpenDisplay(name);
    if (!display_) {
        if (std::exchange(openTried_, true)) return false;
        const char* shown = useEnvironment_ ? std::getenv("DISPLAY") : name;
        std::fprintf(stderr,
                     "zembrix: cannot open the X display \"%s\"; key combinations are not sent and target "
                     "windows are not found\n",
                     shown ? shown : "");
        return false;
    }
    {
        std::lock_guard lock(ourDisplaysMutex);
        ourDisplays.push_back(display_);
        openTried_ = true;
    }
    XSetIOErrorExitHandler(display_, OnConnectionLost, &lost_);
    return true;
}

bool X11Connection::With(const std::function<void(Display*)>& use) {
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return false;
    if (!lost_) use(display_);
    if (lost_ && !lostReported_) {
        lostReported_ = true;
        std::fprintf(stderr,
                     "zembrix: the connection to the X display was lost; key combinations are no longer sent "
                     "and target windows are no longer found\n");
    }
    return !lost_;
}

}  // namespace zembrix::platform
