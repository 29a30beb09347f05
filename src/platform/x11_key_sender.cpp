#include "platform/x11_key_sender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/x11_keyboard_layout.h"

namespace zembrix::platform {
namespace {

// A receiver reads the server's keymap when it gets round to a keymap-change notice, not the
// keymap as it was when the notice was sent. Giving a borrowed keycode back at once after the
// release means a receiver that is a little behind (a Qt client, say) never sees the binding and
// gets the key without a keysym; this pause lets it catch up first.
constexpr auto kSpareHoldAfterRelease = std::chrono::milliseconds(200);

// Our connection never reads events, but keymap changes (ours and everyone else's) still queue
// MappingNotify on it; dropping them keeps a storm of them from piling up here.
void DropMappingNotices(Display* display) {
    XEvent event;
    while (XCheckTypedEvent(display, MappingNotify, &event)) XRefreshKeyboardMapping(&event.xmapping);
}

}  // namespace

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
    DropMappingNotices(display);
    // A refused change (another client holding the keymap, a server that does not allow it) is
    // only seen by reading back; nothing is recorded then, so later sends start afresh.
    const std::vector<unsigned long> now = KeysymsOfKeycode(display, *spare);
    if (now.empty() || now.front() != keysym) {
        std::fprintf(stderr,
                     "zembrix: the X server did not bind keysym 0x%lx to a free keycode; it is not sent\n",
                     keysym);
        return std::nullopt;
    }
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
                std::this_thread::sleep_for(kSpareHoldAfterRelease);
                KeySym nothing = NoSymbol;
                XChangeKeyboardMapping(display, spare, 1, &nothing, 1);
                XSync(display, False);
                DropMappingNotices(display);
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
