#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/x11_connection.h"

namespace zembrix::platform {

// Sends key combinations through the XTest extension and owns their whole way to the server: a
// stored virtual-key code becomes the key that carries it on the active layout (see
// layout_key_map.h), else a key carrying its keysym at any level, else a spare keycode bound to
// the keysym, so a media key still arrives on a keyboard without it. A borrowed keycode is given
// back only once it has been released for a while (at the next key sent, or when the sender
// goes): a receiver reads the keymap when it gets round to the change notice, not as it was when
// the key went out, and a held key's repeats reuse the binding. Modifiers are keys like any other. Each event
// is its own request, flushed at once, so events are never batched or reordered. A code without a keysym or a
// place sends nothing.
class X11KeySender {
  public:
    explicit X11KeySender(X11Connection& connection) : connection_(connection) {}
    // Gives back the borrowed keycodes (releasing any still pressed).
    ~X11KeySender();
    X11KeySender(const X11KeySender&) = delete;
    X11KeySender& operator=(const X11KeySender&) = delete;

    // Presses (down) or releases the key of one virtual-key code (only the low 8 bits count). A key
    // pressed on a spare keycode is released there. False when nothing could be sent (no display,
    // no XTest, no key).
    bool SendKey(uint8_t virtualKey, bool down);
    // A key combination: every key down in order, then every key up in the same order; codes of 0
    // are skipped.
    void SendCombination(std::span<const int32_t> virtualKeys);

  private:
    bool SendKeyOn(Display* display, uint8_t virtualKey, bool down);
    bool SendKeysymOn(Display* display, unsigned long keysym, bool down);
    bool HasXTest(Display* display);
    bool FakeKey(Display* display, uint8_t keycode, bool down);
    std::optional<uint8_t> BindSpareKeycode(Display* display, unsigned long keysym);
    // Gives back the borrowed keycodes released at least `after` ago.
    void GiveBack(Display* display, std::chrono::steady_clock::duration after);

    // A spare keycode bound to a keysym that the keymap lacks.
    struct Borrowed {
        unsigned long keysym = 0;
        uint8_t keycode = 0;
        bool down = false;
        std::chrono::steady_clock::time_point releasedAt{};
    };
    Borrowed* FindBorrowed(unsigned long keysym);

    X11Connection& connection_;
    enum class XTest {
        kUnknown,
        kPresent,
        kMissing
    } xtest_ = XTest::kUnknown;       // read under the connection's lock
    std::vector<Borrowed> borrowed_;  // under the lock
};

}  // namespace zembrix::platform
