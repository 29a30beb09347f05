#pragma once

#include "platform/x11_connection.h"

namespace zembrix::platform {

// Synthesises key events through the XTest extension: each event is its own request, flushed at
// once, so events are never batched or reordered.
class X11KeySender {
  public:
    explicit X11KeySender(X11Connection& connection) : connection_(connection) {}

    // Presses (down) or releases the key that carries `keysym` in the current keymap. False when
    // the keymap has no such key or there is no display: nothing is sent then.
    bool SendKeysym(unsigned long keysym, bool down);

  private:
    bool HasXTest(Display* display);

    X11Connection& connection_;
    enum class XTest {
        kUnknown,
        kPresent,
        kMissing
    } xtest_ = XTest::kUnknown;  // read under the connection's lock
};

}  // namespace zembrix::platform
