/*
 * Lets the user pick another application's window by dragging a drawn cross-hair cursor over it,
 * then reports that window's title and class. BeginDrag grabs the pointer with the finder cursor,
 * built once from two 32-pixel bitmaps, and EndDrag lets it go. WindowUnderPointer finds the
 * deepest window under the pointer and reads its names. When it has none, it looks up through the
 * parents and then down from the top-level window for one the window manager marked, falling back
 * to the nearest named window. Each step that queries the server runs under ScopedErrorTrap, and
 * an error turns its result into nothing.
 */
#include "platform/x11_window_picker.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

namespace zembrix::platform {
namespace {

// A window may be destroyed between finding it and reading it; Xlib's default handler would end the
// program on the resulting BadWindow, so errors are collected while the picker talks to the server.
class ScopedErrorTrap {
  public:
    // Syncs first so errors of requests made before the trap are not counted as its own.
    explicit ScopedErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&ScopedErrorTrap::OnError);
    }
    ~ScopedErrorTrap() {
        // Waits for the answers to every request made under the trap before the previous handler
        // comes back.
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
    // Every error on any connection while the trap is set raises the flag, and the program goes
    // on.
    static int OnError(Display*, XErrorEvent*) {
        failed_ = true;
        return 0;
    }

    static inline bool failed_ = false;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// The cursor is 32 by 32 with its hot spot at (15, 15), the ring's centre; the ring is 10 pixels
// in radius.
constexpr int kCursorSize = 32;
constexpr int kCursorHotSpot = 15;
constexpr int kRingRadius = 10;
// Titles longer than this are cut; the boxes are single-line.
constexpr long kMaxTitleLongs = 4096;
// A window tree is never this deep; the bound only guards against a misbehaving server.
constexpr int kMaxTreeDepth = 256;

using CursorBits = std::array<unsigned char, kCursorSize * kCursorSize / 8>;

void SetBit(CursorBits& bits, int x, int y) {
    // Points off the 32-pixel square are dropped, which lets OutlineOf reach past the edge.
    if (x < 0 || y < 0 || x >= kCursorSize || y >= kCursorSize) return;
    // E.g. (15, 15) sets bit 7 of byte 15*4 + 1 = 61.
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
            // The ring is the band 81 <= dx*dx + dy*dy <= 100; the cross runs along both axes from
            // 3 to 14 pixels out, leaving the hot spot itself clear.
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
            // Each set pixel sets its 3 by 3 neighbourhood in the mask.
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
    // Only 8-bit data of exactly the asked type is taken; anything else leaves the text empty.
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
    // A non-negative result means conversion went through (a positive one counts unconvertible
    // characters), and the pieces are joined; otherwise the raw bytes are used.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &listCount) >= Success && list != nullptr) {
        for (int i = 0; i < listCount; ++i) text += list[i];
        XFreeStringList(list);
    } else {
        text.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    }
    XFree(property.value);
    return text;
}

bool HasProperty(Display* display, Window window, Atom property) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // A zero-length read only asks whether the property exists; a missing one reports type 0.
    const bool read = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actualType,
                                         &format, &count, &remaining, &data) == Success;
    if (data != nullptr) XFree(data);
    return read && actualType != 0;
}

// Parent and children of `window`; false when it is gone.
bool QueryTree(Display* display, Window window, Window& parent, std::vector<Window>& children) {
    Window root = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    // The children are copied out before Xlib's list is freed.
    if (!XQueryTree(display, window, &root, &parent, &list, &count)) return false;
    children.assign(list, list + count);
    if (list != nullptr) XFree(list);
    return true;
}

// The window manager marks every application window it manages with WM_STATE; its frame and title
// bar are windows of the manager around it. This is how `xprop` finds the application behind a click.
Window ManagedWindowBeneath(Display* display, Window top, Atom wmState) {
    // Breadth first: the WM_STATE window nearest to `top` is found before deeper ones; 0 when
    // there is none.
    std::deque<std::pair<Window, int>> queue{{top, 0}};
    while (!queue.empty()) {
        auto [window, depth] = queue.front();
        queue.pop_front();
        if (HasProperty(display, window, wmState)) return window;
        Window parent = 0;
        std::vector<Window> children;
        if (depth >= kMaxTreeDepth || !QueryTree(display, window, parent, children)) continue;
        for (Window child : children) queue.emplace_back(child, depth + 1);
    }
    return 0;
}

}  // namespace

X11WindowPicker::X11WindowPicker(_XDisplay* display) : display_(display) {}

X11WindowPicker::~X11WindowPicker() {
    // A picker without a display has nothing to release; otherwise a running drag ends before the
    // cursor is freed.
    if (display_ == nullptr) return;
    EndDrag();
    if (cursor_ != 0) XFreeCursor(display_, cursor_);
    XFlush(display_);
}

unsigned long X11WindowPicker::FinderCursor() {
    // Made once and reused for later drags; freed by the destructor.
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
        // Source bits are drawn black and bits only in the mask white, which gives the outline.
        cursor_ = XCreatePixmapCursor(display_, source, mask, &black, &white, kCursorHotSpot, kCursorHotSpot);
    }
    if (source != 0) XFreePixmap(display_, source);
    if (mask != 0) XFreePixmap(display_, mask);
    // Falls back to the stock target cursor when either bitmap or the pixmap cursor could not be
    // made.
    if (cursor_ == 0) cursor_ = XCreateFontCursor(display_, XC_target);
    return cursor_;
}

bool X11WindowPicker::BeginDrag(unsigned long grabWindow) {
    if (display_ == nullptr || grabWindow == 0) return false;
    // Already dragging counts as success without a second grab.
    if (dragging_) return true;
    // While it lasts, the grab sends button and motion events to grabWindow and shows the finder
    // cursor; dragging_ is set only when the server grants it.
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
        // XQueryPointer names the child of `current` that holds the pointer; descending through it
        // reaches the deepest window, bounded by kMaxTreeDepth.
        if (!XQueryPointer(display_, current, &rootReturn, &child, &rootX, &rootY, &x, &y, &buttons)) break;
        // A pointer over the root alone leaves 0.
        if (child == None) break;
        innermost = child;
        current = child;
    }
    // A window destroyed mid-walk makes the whole answer 0.
    if (trap.failed()) return 0;
    return innermost;
}

PickedWindow X11WindowPicker::ReadWindow(unsigned long window) {
    PickedWindow picked;
    if (display_ == nullptr || window == 0) return picked;
    ScopedErrorTrap trap(display_);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    // _NET_WM_NAME in UTF-8 comes first; WM_NAME is read only when that is empty or missing.
    picked.title = ReadTextProperty(display_, window, netName, utf8);
    if (picked.title.empty()) picked.title = ReadLegacyName(display_, window);
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
        // Only the class is kept; both strings are freed.
        if (hint.res_class != nullptr) picked.className = hint.res_class;
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    if (trap.failed()) return PickedWindow{};
    return picked;
}

unsigned long X11WindowPicker::ApplicationWindowOf(unsigned long window) {
    if (display_ == nullptr || window == 0) return 0;
    ScopedErrorTrap trap(display_);
    const Window root = DefaultRootWindow(display_);
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    Window named = 0;
    Window top = 0;
    // Above the point: the window itself or one it sits in is the application's.
    for (Window current = window; current != 0 && current != root;) {
        if (HasProperty(display_, current, wmState)) return trap.failed() ? 0 : current;
        // The first window on the way up whose read is not empty is remembered as the fallback.
        if (named == 0 && ReadWindow(current) != PickedWindow{}) named = current;
        top = current;
        Window parent = 0;
        std::vector<Window> children;
        // A parent that cannot be read stops the walk, and `top` keeps the last window reached.
        if (!QueryTree(display_, current, parent, children)) break;
        current = parent;
    }
    // Beneath: a frame of the window manager holds the application's window.
    Window managed = top != 0 ? ManagedWindowBeneath(display_, top, wmState) : 0;
    if (trap.failed()) return 0;
    // Without a window manager: the nearest window around the point that has a name.
    return managed != 0 ? managed : named;
}

std::optional<PickedWindow> X11WindowPicker::WindowUnderPointer() {
    unsigned long window = InnermostWindowUnderPointer();
    // nullopt when the pointer is over the root alone or a window went away during the walk.
    if (window == 0) return std::nullopt;
    PickedWindow picked = ReadWindow(window);
    // A named control is picked itself; a frame, title bar or unnamed part stands for its application.
    if (!picked.title.empty() || !picked.className.empty()) return picked;
    const unsigned long application = ApplicationWindowOf(window);
    // When no application window is found, the empty read of the innermost window is returned.
    return application != 0 ? ReadWindow(application) : picked;
}

}  // namespace zembrix::platform
