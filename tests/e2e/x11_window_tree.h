#pragma once

#include <vector>

// Last in the including file's list: Xlib's macros (None, Bool, ...) would break other headers.
#include <X11/Xlib.h>

namespace zembrix::e2e {

// Every window of the server below the root, depth first.
inline std::vector<Window> AllWindows(Display* display) {
    std::vector<Window> all;
    std::vector<Window> pending{DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) continue;
        for (unsigned int i = 0; i < count; ++i) {
            all.push_back(children[i]);
            pending.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    return all;
}

}  // namespace zembrix::e2e
