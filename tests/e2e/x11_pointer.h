#pragma once

// Last in the including file's list: Xlib's macros (None, Bool, ...) would break other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zembrix::e2e {

// A click with the first button at (x, y) of `window`, in its own pixels, through XTest as a
// user's pointer would make it.
inline void ClickAt(Display* display, Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

}  // namespace zembrix::e2e
