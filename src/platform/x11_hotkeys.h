#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace zembrix::platform {

// Modifier masks of a hot key (the X core masks: Shift, Control, Mod1 = Alt, Mod4 = Super).
inline constexpr unsigned int kHotKeyShift = 1u << 0;
inline constexpr unsigned int kHotKeyControl = 1u << 2;
inline constexpr unsigned int kHotKeyAlt = 1u << 3;
inline constexpr unsigned int kHotKeySuper = 1u << 6;

// System-wide hot keys on X11: <modifiers>+<key> grabbed on the root window over a connection of
// our own, so they arrive whichever window has the focus and whether ours is shown or not. Each
// combination is also grabbed with Num Lock and Caps Lock, which X counts as modifiers.
// Single-threaded: the UI thread registers and reads.
class X11HotKeys {
  public:
    // displayName: nullptr for $DISPLAY.
    explicit X11HotKeys(const char* displayName = nullptr);
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Grabs `modifiers`+`keysym` and reports it as `id`. False when another client holds the
    // combination, the key is not on the keyboard, or there is no display.
    bool Register(int id, unsigned long keysym, unsigned int modifiers = kHotKeyControl | kHotKeyAlt);
    // Lets go of the combination of `id` (nothing when it has none).
    void Unregister(int id);

    // Whether the X server itself acts on `modifiers`+`keysym` as a switch to a text console (the
    // stock keymap's Ctrl+Alt+F<n>), so that no program ever receives it.
    bool IsConsoleSwitch(unsigned long keysym, unsigned int modifiers) const;
    // Whether the server runs on a virtual terminal (Xorg sets the root property XFree86_VT): only
    // such a server acts on the keymap's console switches. Xvfb, Xephyr, VNC, remote-desktop servers
    // and XWayland deliver those keys like any other.
    bool ServerOnVirtualTerminal() const;

    // The connection's file descriptor, readable when events wait; -1 without a display.
    int ConnectionFd() const;
    // The ids of the hot keys pressed since the last call, in order; reads every waiting event.
    std::vector<int> TakePressed();

  private:
    struct Grab {
        int id;
        int keycode;
        unsigned int modifiers;
    };
    void Ungrab(const Grab& grab);

    unsigned int NumLockMask() const;

    Display* display_ = nullptr;
    std::vector<Grab> grabs_;
    unsigned int lockMasks_ = 0;
};

}  // namespace zembrix::platform
