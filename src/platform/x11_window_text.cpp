#include "platform/x11_window_text.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace zembrix::platform {

std::string X11WindowClassName(Display* display, Window window) {
    XClassHint hint{nullptr, nullptr};
    std::string className;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class) className = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return className;
}

std::string X11WindowTitle(Display* display, Window window) {
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netWmName, 0, 1L << 14, False, utf8String, &actualType,
                           &actualFormat, &count, &remaining, &data) == Success &&
        data && actualType == utf8String && actualFormat == 8) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    if (data) XFree(data);

    // WM_NAME may be Latin-1 or compound text: let Xlib turn it into UTF-8.
    XTextProperty property{};
    std::string title;
    if (XGetWMName(display, window, &property) && property.value) {
        char** list = nullptr;
        int listCount = 0;
        if (Xutf8TextPropertyToTextList(display, &property, &list, &listCount) >= Success && list) {
            if (listCount > 0 && list[0]) title = list[0];
            XFreeStringList(list);
        }
        XFree(property.value);
    }
    return title;
}

}  // namespace zembrix::platform
