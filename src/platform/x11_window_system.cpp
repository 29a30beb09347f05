#include "platform/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/x11_window_text.h"

namespace zembrix::platform {
namespace {

enum AtomIndex {
    kNetClientList,
    kNetClientListStacking,
    kNetWmName,
    kUtf8String,
    kWmState,
    kNetActiveWindow,
    kNetSupported,
    kNetSupportingWmCheck,
    kAtomCount
};

struct Atoms {
    Atom atom[kAtomCount];
};

Atoms InternAtoms(Display* display) {
    static const char* names[kAtomCount] = {
        "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_WM_NAME",   "UTF8_STRING",
        "WM_STATE",         "_NET_ACTIVE_WINDOW",        "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"};
    Atoms atoms{};
    XInternAtoms(display, const_cast<char**>(names), kAtomCount, False, atoms.atom);
    return atoms;
}

// A property's items (32-bit format) of the given type; nullopt when the window has none.
std::optional<std::vector<unsigned long>> ListProperty(Display* display, Window window, Atom property,
                                                       Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType, &actualFormat,
                           &count, &remaining, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned long>> items;
    if (data && actualType == type && actualFormat == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);  // Xlib widens format 32 to long
        items.emplace(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

bool HasProperty(Display* display, Window window, Atom property) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actualType,
                                    &actualFormat, &count, &remaining, &data);
    if (data) XFree(data);
    return status == Success && actualType != None;
}

// The client window at or below `window`: the first one, breadth first, that carries WM_STATE.
std::optional<Window> ClientBelow(Display* display, Window window, Atom wmState) {
    std::vector<Window> level{window};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window candidate : level) {
            if (HasProperty(display, candidate, wmState)) return candidate;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, candidate, &root, &parent, &children, &count) && children) {
                next.insert(next.end(), children, children + count);
                XFree(children);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

bool ShownOnScreen(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
           attributes.c_class == InputOutput;
}

// Without a window manager nobody sets WM_STATE: a mapped root child is then the window itself.
std::vector<Window> RootChildren(Display* display, const Atoms& atoms) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) || !children) {
        return windows;
    }
    for (unsigned int i = count; i-- > 0;) {  // XQueryTree lists bottom to top
        if (auto client = ClientBelow(display, children[i], atoms.atom[kWmState])) {
            windows.push_back(*client);
        } else if (ShownOnScreen(display, children[i])) {
            windows.push_back(children[i]);
        }
    }
    XFree(children);
    return windows;
}

std::vector<Window> ClientWindows(Display* display, const Atoms& atoms) {
    Window root = DefaultRootWindow(display);
    if (auto stacking = ListProperty(display, root, atoms.atom[kNetClientListStacking], XA_WINDOW)) {
        std::reverse(stacking->begin(), stacking->end());  // bottom to top in the property
        return {stacking->begin(), stacking->end()};
    }
    if (auto clients = ListProperty(display, root, atoms.atom[kNetClientList], XA_WINDOW)) {
        return {clients->begin(), clients->end()};
    }
    return RootChildren(display, atoms);
}

bool WindowManagerActivates(Display* display, const Atoms& atoms) {
    Window root = DefaultRootWindow(display);
    auto check = ListProperty(display, root, atoms.atom[kNetSupportingWmCheck], XA_WINDOW);
    if (!check || check->empty()) return false;
    auto confirmed = ListProperty(display, (*check)[0], atoms.atom[kNetSupportingWmCheck], XA_WINDOW);
    if (!confirmed || confirmed->empty() || (*confirmed)[0] != (*check)[0])
        return false;  // a stale check window
    auto supported = ListProperty(display, root, atoms.atom[kNetSupported], XA_ATOM);
    return supported &&
           std::find(supported->begin(), supported->end(), atoms.atom[kNetActiveWindow]) != supported->end();
}

void RequestActivation(Display* display, Window window, const Atoms& atoms) {
    Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.atom[kNetActiveWindow];
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // on the user's behalf, like a pager, so the request is honoured
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    // The keys follow at once: give the window manager a moment to move the focus first.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto active = ListProperty(display, root, atoms.atom[kNetActiveWindow], XA_WINDOW);
        if (active && !active->empty() && (*active)[0] == window) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::vector<TopLevelWindow> X11WindowSystem::TopLevelWindows() {
    std::vector<TopLevelWindow> windows;
    connection_.With([&](Display* display) {
        Atoms atoms = InternAtoms(display);
        for (Window window : ClientWindows(display, atoms)) {
            windows.push_back({window, X11WindowClassName(display, window), X11WindowTitle(display, window)});
        }
    });
    return windows;
}

void X11WindowSystem::SetForegroundWindow(WindowId window) {
    connection_.With([&](Display* display) {
        Atoms atoms = InternAtoms(display);
        if (WindowManagerActivates(display, atoms)) {
            RequestActivation(display, window, atoms);
            return;
        }
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);  // the focus is in place before the first key event
    });
}

bool X11WindowSystem::XClientInFront() {
    bool inFront = false;
    connection_.With([&](Display* display) {
        Atoms atoms = InternAtoms(display);
        if (!WindowManagerActivates(display, atoms)) {
            inFront = true;
            return;
        }
        auto active =
            ListProperty(display, DefaultRootWindow(display), atoms.atom[kNetActiveWindow], XA_WINDOW);
        inFront = active && !active->empty() && (*active)[0] != None;
    });
    return inFront;
}

}  // namespace zembrix::platform
