#include "platform/x11_window_picker.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace zembrix::platform {
namespace {

// A window may be destroyed between finding it and reading it; Xlib's default handler would end the
// program on the resulting BadWindow, so errors are collected while the picker talks to the server.
class ScopedErrorTrap {
  public:
    explicit ScopedErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&ScopedErrorTrap::OnError);
    }
    ~ScopedErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ScopedErrorTrap(const ScopedErrorTrap&) = delete;
    ScopedErrorTrap& operator=(const ScopedErrorTrap&) = delete;

    bool failed() {
        XSync(display_, False);
        return failed_;
    }

  private:
    static int OnError(Display*, XErrorEvent*) {
        failed_ = true;
        return 0;
    }

    static inline bool failed_ = false;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

constexpr int kCursorSize = 32;
constexpr int kCursorHotSpot = 15;
constexpr int kRingRadius = 10;
// Titles longer than this are cut; the boxes are single-line.
constexpr long kMaxTitleLongs = 4096;
// A window tree is never this deep; the bound only guards against a misbehaving server.
constexpr int kMaxTreeDepth = 256;

using CursorBits = std::array<unsigned char, kCursorSize * kCursorSize / 8>;

void SetBit(CursorBits& bits, int x, int y) {
    if (x < 0 || y < 0 || x >= kCursorSize || y >= kCursorSize) return;
    bits[y * (kCursorSize / 8) + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
}

// The finder: a ring with a cross-hair through it, centred on the hot spot.
CursorBits FinderShape() {
    CursorBits bits{};
    for (int y = 0; y < kCursorSize; ++y) {
        for (int x = 0; x < kCursorSize; ++x) {
            int dx = x - kCursorHotSpot;
            int dy = y - kCursorHotSpot;
            int distanceSquared = dx * dx + dy * dy;
            bool onRing = distanceSquared >= (kRingRadius - 1) * (kRingRadius - 1) &&
                          distanceSquared <= kRingRadius * kRingRadius;
            bool onCross = (dx == 0 || dy == 0) && std::abs(dx) + std::abs(dy) <= kRingRadius + 4 &&
                           std::abs(dx) + std::abs(dy) >= 3;
            if (onRing || onCross) SetBit(bits, x, y);
        }
    }
    return bits;
}

// The shape grown by one pixel, so the black finder has a white outline on dark windows.
CursorBits OutlineOf(const CursorBits& shape) {
    CursorBits mask{};
    for (int y = 0; y < kCursorSize; ++y) {
        for (int x = 0; x < kCursorSize; ++x) {
            if (!(shape[y * (kCursorSize / 8) + x / 8] & (1u << (x % 8)))) continue;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) SetBit(mask, x + ox, y + oy);
        }
    }
    return mask;
}

std::string ReadTextProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, kMaxTitleLongs, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr && actualType == type && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
}

std::string ReadLegacyName(Display* display, Window window) {
    XTextProperty property{};
    if (!XGetWMName(display, window, &property) || property.value == nullptr) return {};
    std::string text;
    char** list = nullptr;
    int listCount = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &listCount) >= Success && list != nullptr) {
        for (int i = 0; i < listCount; ++i) text += list[i];
        XFreeStringList(list);
    } else {
        text.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    }
    XFree(property.value);
    return text;
}

}  // namespace

X11WindowPicker::X11WindowPicker(_XDisplay* display) : display_(display) {}

X11WindowPicker::~X11WindowPicker() {
    if (display_ == nullptr) return;
    EndDrag();
    if (cursor_ != 0) XFreeCursor(display_, cursor_);
    XFlush(display_);
}

unsigned long X11WindowPicker::FinderCursor() {
    if (cursor_ != 0) return cursor_;
    Window root = DefaultRootWindow(display_);
    CursorBits shape = FinderShape();
    CursorBits outline = OutlineOf(shape);
    Pixmap source = XCreateBitmapFromData(display_, root, reinterpret_cast<const char*>(shape.data()),
                                          kCursorSize, kCursorSize);
    Pixmap mask = XCreateBitmapFromData(display_, root, reinterpret_cast<const char*>(outline.data()),
                                        kCursorSize, kCursorSize);
    if (source != 0 && mask != 0) {
        XColor black{};
        XColor white{};
        white.red = white.green = white.blue = 0xFFFF;
        cursor_ = XCreatePixmapCursor(display_, source, mask, &black, &white, kCursorHotSpot, kCursorHotSpot);
    }
    if (source != 0) XFreePixmap(display_, source);
    if (mask != 0) XFreePixmap(display_, mask);
    if (cursor_ == 0) cursor_ = XCreateFontCursor(display_, XC_target);
    return cursor_;
}

bool X11WindowPicker::BeginDrag(unsigned long grabWindow) {
    if (display_ == nullptr || grabWindow == 0) return false;
    if (dragging_) return true;
    int status =
        XGrabPointer(display_, grabWindow, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, FinderCursor(), CurrentTime);
    XFlush(display_);
    dragging_ = status == GrabSuccess;
    return dragging_;
}

void X11WindowPicker::EndDrag() {
    if (display_ == nullptr || !dragging_) return;
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    dragging_ = false;
}

unsigned long X11WindowPicker::InnermostWindowUnderPointer() {
    if (display_ == nullptr) return 0;
    ScopedErrorTrap trap(display_);
    Window root = DefaultRootWindow(display_);
    Window current = root;
    Window innermost = 0;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        Window rootReturn = 0;
        Window child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (!XQueryPointer(display_, current, &rootReturn, &child, &rootX, &rootY, &x, &y, &buttons)) break;
        if (child == None) break;
        innermost = child;
        current = child;
    }
    if (trap.failed()) return 0;
    return innermost;
}

PickedWindow X11WindowPicker::ReadWindow(unsigned long window) {
    PickedWindow picked;
    if (display_ == nullptr || window == 0) return picked;
    ScopedErrorTrap trap(display_);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    picked.title = ReadTextProperty(display_, window, netName, utf8);
    if (picked.title.empty()) picked.title = ReadLegacyName(display_, window);
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
        if (hint.res_class != nullptr) picked.className = hint.res_class;
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    if (trap.failed()) return PickedWindow{};
    return picked;
}

std::optional<PickedWindow> X11WindowPicker::WindowUnderPointer() {
    unsigned long window = InnermostWindowUnderPointer();
    if (window == 0) return std::nullopt;
    return ReadWindow(window);
}

}  // namespace zembrix::platform
