#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/keyboard_layout.h"
#include "platform/x11_connection.h"

namespace zembrix::platform {

// Synthesises key events through the XTest extension: each event is its own request, flushed at
// once, so events are never batched or reordered.
class X11KeySender {
  public:
    explicit X11KeySender(X11Connection& connection) : connection_(connection) {}

    // The active layout as the server has it now; nullopt without a display or XKB.
    std::optional<KeyboardLayout> ReadLayout();

    // Presses (down) or releases a keycode. False when there is no display or no XTest.
    bool SendKeycode(uint8_t keycode, bool down);

    // Presses (down) or releases the key that carries `keysym` in the current keymap. A keysym no
    // key carries (a media key on a keyboard without it) is bound to a spare keycode for the
    // press and unbound again after its release, so it still arrives. False when nothing could
    // be sent.
    bool SendKeysym(unsigned long keysym, bool down);
    // True while `keysym` is pressed on a spare keycode (its release must go there).
    bool HoldsSpareFor(unsigned long keysym);

  private:
    bool HasXTest(Display* display);
    bool FakeKey(Display* display, uint8_t keycode, bool down);
    std::optional<uint8_t> BindSpareKeycode(Display* display, unsigned long keysym);

    X11Connection& connection_;
    enum class XTest {
        kUnknown,
        kPresent,
        kMissing
    } xtest_ = XTest::kUnknown;                      // read under the connection's lock
    std::map<unsigned long, uint8_t> boundKeysyms_;  // keysym -> spare keycode, under the lock
};

}  // namespace zembrix::platform
