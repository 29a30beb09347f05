/*
 * Grabs hot keys on the root window over its own display connection and turns the key presses that
 * arrive into registered ids. Register grabs the combination once under GrabErrorTrap to learn
 * whether another client holds it, then again with Caps Lock and Num Lock added. Unregister and
 * the destructor release all four lock variants. TakePressed drains the queue and matches each
 * KeyPress against grabs_ after stripping the lock bits held in lockMasks_.
 */
#include "platform/x11_hotkeys.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/x11_keyboard_layout.h"

namespace zembrix::platform {
namespace {

// A grab that another client holds fails asynchronously with BadAccess. The handler is swapped in
// only around our own requests (at start-up, on the UI thread) and passes other connections'
// errors on.
class GrabErrorTrap {
  public:
    // Syncs first so that errors of earlier requests reach the previous handler, not this trap.
    explicit GrabErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        trapped_ = display_;
        failed_ = false;
        previous_ = XSetErrorHandler(&GrabErrorTrap::OnError);
    }
    ~GrabErrorTrap() {
        // Syncing before the handler is restored makes the server answer every request sent under
        // the trap.
        XSync(display_, False);
        XSetErrorHandler(previous_);
        trapped_ = nullptr;
    }
    GrabErrorTrap(const GrabErrorTrap&) = delete;
    GrabErrorTrap& operator=(const GrabErrorTrap&) = delete;

    bool failed() {
        // BadAccess comes back asynchronously; the round trip makes it arrive before the flag is
        // read.
        XSync(display_, False);
        return failed_;
    }

  private:
    static int OnError(Display* display, XErrorEvent* event) {
        // Only errors on the trapped connection are counted and swallowed; others go to the
        // previous handler, or are dropped when there is none.
        if (display == trapped_) {
            failed_ = true;
            return 0;
        }
        return previous_ ? previous_(display, event) : 0;
    }

    // Static because Xlib's handler is a plain function pointer; shared by every GrabErrorTrap.
    static inline Display* trapped_ = nullptr;
    static inline bool failed_ = false;
    static inline XErrorHandler previous_ = nullptr;
    Display* display_;
};

}  // namespace

X11HotKeys::X11HotKeys(const char* displayName) : display_(XOpenDisplay(displayName)) {
    // Caps Lock plus whichever modifier carries Num Lock; TakePressed strips these from every key
    // state.
    if (display_) lockMasks_ = LockMask | NumLockMask();
}

X11HotKeys::~X11HotKeys() {
    if (!display_) return;
    for (const Grab& grab : grabs_) Ungrab(grab);
    XCloseDisplay(display_);
}

void X11HotKeys::Ungrab(const Grab& grab) {
    const Window root = DefaultRootWindow(display_);
    GrabErrorTrap trap(display_);
    // All four lock combinations are released whether or not each was grabbed; the trap absorbs
    // errors.
    for (unsigned int locks : {0u, static_cast<unsigned int>(LockMask), NumLockMask(),
                               static_cast<unsigned int>(LockMask) | NumLockMask()}) {
        XUngrabKey(display_, grab.keycode, grab.modifiers | locks, root);
    }
}

void X11HotKeys::Unregister(int id) {
    if (!display_) return;
    auto mine = [id](const Grab& grab) { return grab.id == id; };
    for (const Grab& grab : grabs_) {
        if (mine(grab)) Ungrab(grab);
    }
    // Grabs of the id are released first, then removed; an unknown id changes nothing.
    grabs_.erase(std::remove_if(grabs_.begin(), grabs_.end(), mine), grabs_.end());
}

bool X11HotKeys::IsConsoleSwitch(unsigned long keysym, unsigned int modifiers) const {
    // The console switch is the Ctrl+Alt level of the key; other modifiers reach its plain levels.
    if (!display_ || modifiers != (kHotKeyControl | kHotKeyAlt)) return false;
    const std::optional<uint8_t> keycode = FindKeycodeCarrying(display_, keysym);
    if (!keycode) return false;
    for (unsigned long carried : KeysymsOfKeycode(display_, *keycode)) {
        // Any keysym of the key, in any group or level, within the Switch_VT_1 to Switch_VT_12
        // range marks it.
        if (carried >= XF86XK_Switch_VT_1 && carried <= XF86XK_Switch_VT_12) return true;
    }
    return false;
}

bool X11HotKeys::ServerOnVirtualTerminal() const {
    if (!display_) return false;
    // Only-if-exists: when no client has interned the atom, no property can carry it, and no new
    // atom is made.
    const Atom vt = XInternAtom(display_, "XFree86_VT", True);
    if (vt == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), vt, 0, 1, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    // Any type and a single item suffice; only the property's presence counts.
    return status == Success && type != None && items > 0;
}

unsigned int X11HotKeys::NumLockMask() const {
    unsigned int mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return 0;
    const KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
    // Each of the 8 modifiers lists up to max_keypermod keycodes, row by row; the mask is the bit
    // of the row holding Num Lock, e.g. row 4 (Mod2) gives 0x10. Zero when no key carries Num
    // Lock.
    for (int modifier = 0; numLock != 0 && modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

bool X11HotKeys::Register(int id, unsigned long keysym, unsigned int modifiers) {
    if (!display_) return false;
    const KeyCode keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0) return false;
    const Window root = DefaultRootWindow(display_);
    {
        GrabErrorTrap trap(display_);
        XGrabKey(display_, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
        // The plain combination decides success: if another client holds it, nothing is recorded.
        if (trap.failed()) return false;
    }
    // The lock-key variants are a convenience: one that someone else holds is simply left out.
    const unsigned int numLock = NumLockMask();
    for (unsigned int locks :
         {static_cast<unsigned int>(LockMask), numLock, static_cast<unsigned int>(LockMask) | numLock}) {
        // With Num Lock on no modifier its variant is 0 and skipped, since that is the plain grab
        // already made.
        if (locks == 0) continue;
        GrabErrorTrap trap(display_);
        XGrabKey(display_, keycode, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    // A key grab delivers its events regardless of the root's event mask, so nothing else is
    // selected.
    XSelectInput(display_, root, NoEventMask);
    XFlush(display_);
    // Registering the same id again adds another entry; Unregister removes all of them.
    grabs_.push_back({id, keycode, modifiers});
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
        for (const Grab& grab : grabs_) {
            // Every grab with that keycode and mask adds its id, in grabs_ order.
            if (static_cast<int>(event.xkey.keycode) == grab.keycode && modifiers == grab.modifiers) {
                pressed.push_back(grab.id);
            }
        }
    }
    return pressed;
}

}  // namespace zembrix::platform
