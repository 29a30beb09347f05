#include "platform/x11_hotkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace zembrix::platform {
namespace {

constexpr unsigned int kHotKeyModifiers = ControlMask | Mod1Mask;

// A grab that another client holds fails asynchronously with BadAccess. The handler is swapped in
// only around our own requests (at start-up, on the UI thread) and passes other connections'
// errors on.
class GrabErrorTrap {
  public:
    explicit GrabErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        trapped_ = display_;
        failed_ = false;
        previous_ = XSetErrorHandler(&GrabErrorTrap::OnError);
    }
    ~GrabErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        trapped_ = nullptr;
    }
    GrabErrorTrap(const GrabErrorTrap&) = delete;
    GrabErrorTrap& operator=(const GrabErrorTrap&) = delete;

    bool failed() {
        XSync(display_, False);
        return failed_;
    }

  private:
    static int OnError(Display* display, XErrorEvent* event) {
        if (display == trapped_) {
            failed_ = true;
            return 0;
        }
        return previous_ ? previous_(display, event) : 0;
    }

    static inline Display* trapped_ = nullptr;
    static inline bool failed_ = false;
    static inline XErrorHandler previous_ = nullptr;
    Display* display_;
};

}  // namespace

X11HotKeys::X11HotKeys(const char* displayName) : display_(XOpenDisplay(displayName)) {
    if (display_) lockMasks_ = LockMask | NumLockMask();
}

X11HotKeys::~X11HotKeys() {
    if (!display_) return;
    const Window root = DefaultRootWindow(display_);
    {
        GrabErrorTrap trap(display_);
        for (const Grab& grab : grabs_) {
            for (unsigned int locks : {0u, static_cast<unsigned int>(LockMask), NumLockMask(),
                                       static_cast<unsigned int>(LockMask) | NumLockMask()}) {
                XUngrabKey(display_, grab.keycode, kHotKeyModifiers | locks, root);
            }
        }
    }
    XCloseDisplay(display_);
}

unsigned int X11HotKeys::NumLockMask() const {
    unsigned int mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return 0;
    const KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
    for (int modifier = 0; numLock != 0 && modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

bool X11HotKeys::Register(int id, unsigned long keysym) {
    if (!display_) return false;
    const KeyCode keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0) return false;
    const Window root = DefaultRootWindow(display_);
    {
        GrabErrorTrap trap(display_);
        XGrabKey(display_, keycode, kHotKeyModifiers, root, False, GrabModeAsync, GrabModeAsync);
        if (trap.failed()) return false;
    }
    // The lock-key variants are a convenience: one that someone else holds is simply left out.
    const unsigned int numLock = NumLockMask();
    for (unsigned int locks :
         {static_cast<unsigned int>(LockMask), numLock, static_cast<unsigned int>(LockMask) | numLock}) {
        if (locks == 0) continue;
        GrabErrorTrap trap(display_);
        XGrabKey(display_, keycode, kHotKeyModifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSelectInput(display_, root, NoEventMask);
    XFlush(display_);
    grabs_.push_back({id, keycode});
    return true;
}

int X11HotKeys::ConnectionFd() const { return display_ ? ConnectionNumber(display_) : -1; }

std::vector<int> X11HotKeys::TakePressed() {
    std::vector<int> pressed;
    if (!display_) return pressed;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != KeyPress) continue;
        const unsigned int modifiers =
            event.xkey.state & ~lockMasks_ & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        if (modifiers != kHotKeyModifiers) continue;
        for (const Grab& grab : grabs_) {
            if (static_cast<int>(event.xkey.keycode) == grab.keycode) pressed.push_back(grab.id);
        }
    }
    return pressed;
}

}  // namespace zembrix::platform
