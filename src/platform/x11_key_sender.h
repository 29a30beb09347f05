#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "platform/keyboard_layout.h"
#include "platform/x11_connection.h"

namespace zembrix::platform {

// Sends key combinations through the XTest extension and owns their whole way to the server: a
// stored virtual-key code becomes the key that carries it on the active layout (see
// layout_key_map.h), else a key carrying its keysym at any level, else a spare keycode bound to
// the keysym for the press and unbound again after its release, so a media key still arrives on a
// keyboard without it. Modifiers are keys like any other. Each event is its own request, flushed
// at once, so events are never batched or reordered. A code without a keysym or a place sends
// nothing.
class X11KeySender {
  public:
    explicit X11KeySender(X11Connection& connection) : connection_(connection) {}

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

    X11Connection& connection_;
    enum class XTest {
        kUnknown,
        kPresent,
        kMissing
    } xtest_ = XTest::kUnknown;                      // read under the connection's lock
    std::map<unsigned long, uint8_t> boundKeysyms_;  // keysym -> spare keycode, under the lock
};

}  // namespace zembrix::platform
