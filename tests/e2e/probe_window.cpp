// zembrix_probe_window DISPLAY CLASS TITLE X Y [typed]
// Shows one top-level window with the given class and (UTF-8) title, prints "ready <id>" once it
// is mapped, then one line per event: "focus", "press <keysym>", "release <keysym>"; with "typed",
// each press that types text is followed by "typed <text>" (UTF-8). Ends when the X server goes
// away or it is terminated.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The text a press types with its modifiers, as Latin-1 turned into UTF-8.
void PrintTyped(XKeyEvent& key) {
    char latin1[16];
    KeySym keysym = 0;
    const int length = XLookupString(&key, latin1, sizeof latin1, &keysym, nullptr);
    if (length <= 0) return;
    std::string text;
    for (int i = 0; i < length; ++i) {
        const auto ch = static_cast<unsigned char>(latin1[i]);
        if (ch < 0x80) {
            text += static_cast<char>(ch);
        } else {
            text += static_cast<char>(0xC0 | (ch >> 6));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    std::printf("typed %s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && !(argc == 7 && std::strcmp(argv[6], "typed") == 0)) {
        std::fprintf(stderr, "usage: %s DISPLAY CLASS TITLE X Y [typed]\n", argv[0]);
        return 2;
    }
    const bool typed = argc == 7;
    Display* display = XOpenDisplay(argv[1]);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open display %s\n", argv[0], argv[1]);
        return 1;
    }
    const char* className = argv[2];
    const char* title = argv[3];
    int x = std::atoi(argv[4]);
    int y = std::atoi(argv[5]);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 160, 90, 0,
                                        BlackPixel(display, DefaultScreen(display)),
                                        WhitePixel(display, DefaultScreen(display)));
    char name[] = "zembrix-probe";
    XClassHint hint{name, const_cast<char*>(className)};
    XSetClassHint(display, window, &hint);
    Xutf8SetWMProperties(display, window, title, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(display, window);
    // Keymap changes (a sender binding a spare keycode) arrive as XKB events.
    int xkbEventBase = -1;
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(display, &xkbOpcode, &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    }

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == xkbEventBase) {
            XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&event));
            continue;
        }
        switch (event.type) {
            case MapNotify:
                std::printf("ready %lu\n", window);
                break;
            case FocusIn:
                std::printf("focus\n");
                break;
            case MappingNotify:
                // Keys bound for a moment by the sender must be read with the new mapping.
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            case KeyPress:
            case KeyRelease: {
                const char* keysym = XKeysymToString(XLookupKeysym(&event.xkey, 0));
                std::printf("%s %s\n", event.type == KeyPress ? "press" : "release", keysym ? keysym : "?");
                if (typed && event.type == KeyPress) PrintTyped(event.xkey);
                break;
            }
            default:
                continue;
        }
        std::fflush(stdout);
    }
}
