// zembrix_probe_window DISPLAY CLASS TITLE X Y
// Shows one top-level window with the given class and (UTF-8) title, prints "ready <id>" once it
// is mapped, then one line per event: "focus", "press <keysym>", "release <keysym>". Ends when
// the X server goes away or it is terminated.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s DISPLAY CLASS TITLE X Y\n", argv[0]);
        return 2;
    }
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

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapNotify:
                std::printf("ready %lu\n", window);
                break;
            case FocusIn:
                std::printf("focus\n");
                break;
            case KeyPress:
            case KeyRelease: {
                const char* keysym = XKeysymToString(XLookupKeysym(&event.xkey, 0));
                std::printf("%s %s\n", event.type == KeyPress ? "press" : "release", keysym ? keysym : "?");
                break;
            }
            default:
                continue;
        }
        std::fflush(stdout);
    }
}
