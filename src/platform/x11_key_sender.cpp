#include "platform/x11_key_sender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

#include "platform/x11_keyboard_layout.h"

namespace zembrix::platform {

bool X11KeySender::HasXTest(Display* display) {
    if (xtest_ == XTest::kUnknown) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        xtest_ = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) ? XTest::kPresent
                                                                                      : XTest::kMissing;
        if (xtest_ == XTest::kMissing) {
            std::fprintf(stderr,
                         "zembrix: the X server has no XTEST extension; key combinations are not sent\n");
        }
    }
    return xtest_ == XTest::kPresent;
}

bool X11KeySender::FakeKey(Display* display, uint8_t keycode, bool down) {
    if (keycode == 0 || !HasXTest(display)) return false;
    const bool sent = XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime) != 0;
    XFlush(display);
    return sent;
}

std::optional<KeyboardLayout> X11KeySender::ReadLayout() {
    std::optional<KeyboardLayout> layout;
    connection_.With([&](Display* display) { layout = ReadKeyboardLayout(display); });
    return layout;
}

bool X11KeySender::SendKeycode(uint8_t keycode, bool down) {
    bool sent = false;
    connection_.With([&](Display* display) { sent = FakeKey(display, keycode, down); });
    return sent;
}

std::optional<uint8_t> X11KeySender::BindSpareKeycode(Display* display, unsigned long keysym) {
    std::optional<uint8_t> spare = FindSpareKeycode(display);
    if (!spare) {
        std::fprintf(stderr, "zembrix: no free keycode to send keysym 0x%lx with\n", keysym);
        return std::nullopt;
    }
    KeySym bound = keysym;
    XChangeKeyboardMapping(display, *spare, 1, &bound, 1);
    // The receiving client must see the new mapping before the press.
    XSync(display, False);
    boundKeysyms_[keysym] = *spare;
    return spare;
}

bool X11KeySender::HoldsSpareFor(unsigned long keysym) {
    bool holds = false;
    connection_.With([&](Display*) { holds = boundKeysyms_.count(keysym) != 0; });
    return holds;
}

bool X11KeySender::SendKeysym(unsigned long keysym, bool down) {
    bool sent = false;
    connection_.With([&](Display* display) {
        if (!HasXTest(display)) return;
        auto bound = boundKeysyms_.find(keysym);
        if (bound != boundKeysyms_.end()) {
            const uint8_t spare = bound->second;
            sent = FakeKey(display, spare, down);
            if (!down) {
                // Unbound only after the release went out, so the target still reads it right.
                XSync(display, False);
                KeySym nothing = NoSymbol;
                XChangeKeyboardMapping(display, spare, 1, &nothing, 1);
                XSync(display, False);
                boundKeysyms_.erase(bound);
            }
            return;
        }
        std::optional<uint8_t> keycode = FindKeycodeCarrying(display, keysym);
        if (!keycode && down) keycode = BindSpareKeycode(display, keysym);
        if (keycode) sent = FakeKey(display, *keycode, down);
    });
    return sent;
}

}  // namespace zembrix::platform
