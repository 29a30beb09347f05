/*
 * Follows which top-level window is in front and what it is called, on a thread of the tracker's
 * own. Connect takes the connection's descriptor and makes an eventfd. Start stores the listener
 * and spawns Run, which interns the atoms, watches the root window's properties and reports the
 * first state. Run then sleeps in poll() on both descriptors, drains events through TakeEvents and
 * re-reads the front window with FollowActiveWindow. It calls the listener only when the result
 * differs from the last one reported. Stop writes the eventfd and joins, so the listener runs only
 * on the tracker's thread and never after Stop returns.
 */
#include "platform/x11_focus_tracker.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/x11_window_text.h"

namespace zembrix::platform {
namespace {

// The focus as the tracker's thread knows it between events.
struct FocusState {
    // Interned once at the start of Run; TakeEvents compares each event's atom against them.
    Atom netActiveWindow = None;
    Atom netWmName = None;
    Atom netSupported = None;
    // The window whose property changes this connection currently selects; None when nothing is in
    // front.
    Window active = None;
    // What was last read for `active`; Run compares it with the value last given to the listener.
    FocusedWindow shown;
};

// Reads one 32-bit item of the root's _NET_ACTIVE_WINDOW; Xlib hands format-32 data back as an
// array of long, hence the unsigned long read. A failed read or any mismatch of type, format or
// count yields None.
Window ActiveWindow(Display* display, Atom netActiveWindow) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), netActiveWindow, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        active = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data != nullptr) XFree(data);
    return active;
}

// Whether the root's _NET_SUPPORTED list names _NET_ACTIVE_WINDOW, reading up to 4096 atoms; false
// when the property is missing or has another type.
bool ManagerKeepsActiveWindow(Display* display, const FocusState& state) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool kept = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), state.netSupported, 0, 1L << 12, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        auto* atoms = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count && !kept; ++i) kept = atoms[i] == state.netActiveWindow;
    }
    if (data != nullptr) XFree(data);
    return kept;
}

// Moves the title watch to the window now in front and reads what it is called.
void FollowActiveWindow(Display* display, FocusState& state) {
    const Window active = ActiveWindow(display, state.netActiveWindow);
    // Re-selecting only on a change keeps a single watch; the title is re-read on every call,
    // since a title change on the same window also lands here.
    if (active != state.active) {
        // A window that has gone meanwhile makes an error, which the connection swallows.
        if (state.active != None) XSelectInput(display, state.active, NoEventMask);
        if (active != None) XSelectInput(display, active, PropertyChangeMask);
        state.active = active;
    }
    state.shown = active == None
                      ? FocusedWindow{}
                      : FocusedWindow{X11WindowClassName(display, active), X11WindowTitle(display, active)};
}

// Handles the events that have come; true when the window in front or its title may have changed.
bool TakeEvents(Display* display, FocusState& state) {
    bool look = false;
    // XPending flushes and reads what the server has sent; the queue is emptied so poll() is not
    // left waiting on events already read into Xlib's buffer.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != PropertyNotify) continue;
        const XPropertyEvent& property = event.xproperty;
        // On the root only _NET_ACTIVE_WINDOW matters; on the watched window both title properties
        // and WM_CLASS count, and leftovers from a window no longer watched are ignored.
        if (property.window == DefaultRootWindow(display)) {
            look |= property.atom == state.netActiveWindow;
        } else if (property.window == state.active) {
            look |= property.atom == state.netWmName || property.atom == XA_WM_NAME ||
                    property.atom == XA_WM_CLASS;
        }
    }
    return look;
}

}  // namespace

std::unique_ptr<X11FocusTracker> X11FocusTracker::Connect(const char* displayName) {
    auto connection = std::make_unique<X11Connection>(displayName);
    int serverFd = -1;
    // A false result from With means no tracker is made; the server descriptor is read through it
    // once, here.
    if (!connection->With([&](Display* display) { serverFd = ConnectionNumber(display); })) return nullptr;
    // Non-blocking and close-on-exec; Stop writes to it and Run only polls it.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return nullptr;
    return std::unique_ptr<X11FocusTracker>(new X11FocusTracker(std::move(connection), serverFd, wakeFd));
}

X11FocusTracker::X11FocusTracker(std::unique_ptr<X11Connection> connection, int serverFd, int wakeFd)
    : connection_(std::move(connection)), serverFd_(serverFd), wakeFd_(wakeFd) {}

X11FocusTracker::~X11FocusTracker() {
    // The thread is joined before the eventfd it polls is closed.
    Stop();
    ::close(wakeFd_);
}

bool X11FocusTracker::Start(Listener listener) {
    // A second Start while running keeps the first listener and still reports true.
    if (thread_.joinable()) return true;
    // Stored before the thread exists, so Run reads it without a lock.
    listener_ = std::move(listener);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void X11FocusTracker::Stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    // Adds 1 to the eventfd counter, making it readable; the write is retried only when a signal
    // interrupts it.
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void X11FocusTracker::Run() {
    FocusState state;
    // Stays true when the connection is unusable, so the notice below follows only a real check.
    bool kept = true;
    bool alive = connection_->With([&](Display* display) {
        state.netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        state.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
        state.netSupported = XInternAtom(display, "_NET_SUPPORTED", False);
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        kept = ManagerKeepsActiveWindow(display, state);
        FollowActiveWindow(display, state);
    });
    // A window manager started later still announces itself on the root window: the watch stays.
    if (!kept) std::fprintf(stderr, "zembrix: %s\n", kFocusNotTrackedText);
    // The first state is reported even when nothing is in front, as an empty FocusedWindow.
    if (alive) listener_(state.shown);
    FocusedWindow reported = state.shown;
    while (alive) {
        pollfd waits[2] = {{serverFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // No timeout: only server data or Stop wakes the thread; a signal restarts the wait and
        // any other poll failure ends the thread.
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The wake descriptor is checked first, so Stop ends the loop even with server events
        // pending.
        if (waits[1].revents != 0) break;
        alive = connection_->With([&](Display* display) {
            // Requests made while looking may read more events: look until none is left.
            while (TakeEvents(display, state)) FollowActiveWindow(display, state);
        });
        // Several changes within one wake-up give one call, and a return to the same class and
        // title reports nothing.
        if (alive && !(state.shown == reported)) {
            reported = state.shown;
            listener_(reported);
        }
        // A hang-up ends the loop only after the last events were drained and reported.
        if ((waits[0].revents & (POLLHUP | POLLERR)) != 0) break;
    }
}

}  // namespace zembrix::platform
