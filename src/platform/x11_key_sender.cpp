#include "platform/x11_key_sender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/layout_key_map.h"
#include "platform/virtual_key_table.h"
#include "platform/x11_keyboard_layout.h"

namespace zembrix::platform {
namespace {

// A receiver reads the server's keymap when it gets round to a keymap-change notice, not the
// keymap as it was when the notice was sent. Giving a borrowed keycode back soon after the release
// means a receiver that is behind (a Qt client on a busy machine, say) never sees the binding and
// gets the key without a keysym; it stays bound this long after its release at least.
constexpr auto kSpareKeptAfterRelease = std::chrono::seconds(2);
// Keycodes borrowed at once at most; the oldest released one is given back for another.
constexpr size_t kMostBorrowed = 4;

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

bool X11KeySender::SendKey(uint8_t virtualKey, bool down) {
    bool sent = false;
    connection_.With([&](Display* display) { sent = SendKeyOn(display, virtualKey, down); });
    return sent;
}

void X11KeySender::SendCombination(std::span<const int32_t> virtualKeys) {
    for (bool down : {true, false}) {
        for (int32_t code : virtualKeys) {
            if (code != 0) SendKey(static_cast<uint8_t>(code & 0xFF), down);
        }
    }
}

X11KeySender::~X11KeySender() {
    if (borrowed_.empty()) return;
    connection_.With([&](Display* display) {
        for (Borrowed& borrowed : borrowed_) {
            if (borrowed.down) FakeKey(display, borrowed.keycode, false);
            borrowed.down = false;
        }
        GiveBack(display, std::chrono::steady_clock::duration::zero());
    });
}

X11KeySender::Borrowed* X11KeySender::FindBorrowed(unsigned long keysym) {
    for (Borrowed& borrowed : borrowed_) {
        if (borrowed.keysym == keysym) return &borrowed;
    }
    return nullptr;
}

void X11KeySender::GiveBack(Display* display, std::chrono::steady_clock::duration after) {
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    for (auto it = borrowed_.begin(); it != borrowed_.end();) {
        if (it->down || now - it->releasedAt < after) {
            ++it;
            continue;
        }
        // Left alone if the keymap was replaced meanwhile: the keycode is no longer ours.
        const std::vector<unsigned long> keysyms = KeysymsOfKeycode(display, it->keycode);
        if (!keysyms.empty() && keysyms.front() == it->keysym) {
            KeySym nothing = NoSymbol;
            XChangeKeyboardMapping(display, it->keycode, 1, &nothing, 1);
            changed = true;
        }
        it = borrowed_.erase(it);
    }
    if (!changed) return;
    XSync(display, False);
    DropMappingNotices(display);
}

bool X11KeySender::SendKeyOn(Display* display, uint8_t virtualKey, bool down) {
    GiveBack(display, kSpareKeptAfterRelease);
    const unsigned long keysym = KeysymForVirtualKey(virtualKey);
    // A key pressed on a borrowed keycode is released there too.
    if (keysym != 0 && FindBorrowed(keysym) != nullptr) return SendKeysymOn(display, keysym, down);
    // The layout is read afresh for every key: the user may switch it between two presses.
    if (const std::optional<KeyboardLayout> layout = ReadKeyboardLayout(display)) {
        if (const std::optional<uint8_t> keycode = KeycodeForVirtualKey(*layout, virtualKey))
            return FakeKey(display, *keycode, down);
    }
    return keysym != 0 && SendKeysymOn(display, keysym, down);
}

std::optional<uint8_t> X11KeySender::BindSpareKeycode(Display* display, unsigned long keysym) {
    if (borrowed_.size() >= kMostBorrowed) GiveBack(display, std::chrono::steady_clock::duration::zero());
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
    borrowed_.push_back({keysym, *spare, false, {}});
    return spare;
}

bool X11KeySender::SendKeysymOn(Display* display, unsigned long keysym, bool down) {
    if (!HasXTest(display)) return false;
    Borrowed* borrowed = FindBorrowed(keysym);
    if (borrowed != nullptr && down) {
        // Another client may have replaced the keymap since (setxkbmap): then bind afresh.
        const std::vector<unsigned long> keysyms = KeysymsOfKeycode(display, borrowed->keycode);
        if (keysyms.empty() || keysyms.front() != keysym) {
            borrowed_.erase(borrowed_.begin() + (borrowed - borrowed_.data()));
            borrowed = nullptr;
        }
    }
    if (borrowed == nullptr) {
        std::optional<uint8_t> keycode = FindKeycodeCarrying(display, keysym);
        if (!keycode && down) {
            keycode = BindSpareKeycode(display, keysym);
            borrowed = FindBorrowed(keysym);
        }
        if (borrowed == nullptr) return keycode && FakeKey(display, *keycode, down);
    }
    const bool sent = FakeKey(display, borrowed->keycode, down);
    borrowed->down = down;
    if (!down) borrowed->releasedAt = std::chrono::steady_clock::now();
    return sent;
}

}  // namespace zembrix::platform
