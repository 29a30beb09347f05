#pragma once

// Helpers for tests that type on an X server through XTest. Include after gtest: Xlib's macros
// (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace zembrix::testing {

// The stock keymap binds Ctrl+Alt+F<n> to the server's console switch, which eats the key before
// any client sees it. Giving F9 and F10 a single level (what a desktop with the server keys
// switched off has) lets the combination through; the old mapping is put back afterwards.
class SingleLevelFunctionKeys {
  public:
    explicit SingleLevelFunctionKeys(Display* display) : display_(display) {
        for (KeySym key : {XK_F9, XK_F10}) {
            const KeyCode code = XKeysymToKeycode(display_, key);
            int perCode = 0;
            KeySym* old = XGetKeyboardMapping(display_, code, 1, &perCode);
            saved_.push_back({code, std::vector<KeySym>(old, old + perCode)});
            XFree(old);
            XChangeKeyboardMapping(display_, code, 1, &key, 1);
        }
        XSync(display_, False);
    }
    ~SingleLevelFunctionKeys() {
        for (auto& [code, keys] : saved_) {
            XChangeKeyboardMapping(display_, code, static_cast<int>(keys.size()), keys.data(), 1);
        }
        XSync(display_, False);
    }
    SingleLevelFunctionKeys(const SingleLevelFunctionKeys&) = delete;
    SingleLevelFunctionKeys& operator=(const SingleLevelFunctionKeys&) = delete;

  private:
    Display* display_;
    std::vector<std::pair<KeyCode, std::vector<KeySym>>> saved_;
};

// Presses the keys in order and releases them in reverse, through XTest.
inline void TypeChord(Display* display, std::initializer_list<KeySym> keys) {
    for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    }
    XSync(display, False);
}

}  // namespace zembrix::testing
