#include "platform/x11_key_sender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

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

bool X11KeySender::SendKeysym(unsigned long keysym, bool down) {
    bool sent = false;
    connection_.With([&](Display* display) {
        KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0 || !HasXTest(display)) return;
        sent = XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime) != 0;
        XFlush(display);
    });
    return sent;
}

}  // namespace zembrix::platform
