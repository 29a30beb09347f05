#include "platform/x11_key_sender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zembrix::platform {

bool X11KeySender::SendKeysym(unsigned long keysym, bool down) {
    bool sent = false;
    connection_.With([&](Display* display) {
        KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0) return;
        sent = XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime) != 0;
        XFlush(display);
    });
    return sent;
}

}  // namespace zembrix::platform
