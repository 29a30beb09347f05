// The X11 window list and activation against a private X server, with the window manager's part
// played by the test: its client list, a frame around a client, its answer to activation requests.
#include "platform/x11_window_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e_process.h"
#include "platform/x11_connection.h"

// Last: Xlib's macros (None, Bool, ...) would break the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zembrix::e2e {
namespace {

using platform::TopLevelWindow;
using ::testing::ElementsAre;
using ::testing::Field;

// Two connections to the same private server. display_ plays the window manager and the other
// clients, and connection_ is the one the code under test uses. Members are built in declaration
// order, so server_ runs before connection_ takes its name.
class X11WindowSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        // Made in SetUp, after connection_ and windows_ already exist; a skip leaves it null for
        // TearDown.
        display_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

    // A 50x50 window at (0,0) with WM_CLASS "test"/className. A null className leaves WM_CLASS
    // unset. XSync makes it visible to connection_ before the code under test looks.
    Window MakeWindow(Window parent, const char* className, bool map = true) {
        Window window = XCreateSimpleWindow(display_, parent, 0, 0, 50, 50, 0, 0, 0);
        if (className) {
            // A local array, because XClassHint takes non-const char*.
            char name[] = "test";
            XClassHint hint{name, const_cast<char*>(className)};
            XSetClassHint(display_, window, &hint);
        }
        if (map) XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }
    Atom Intern(const char* name) { return XInternAtom(display_, name, False); }
    // Replaces the property with a format-32 list. Xlib takes format-32 data as longs, hence the
    // copy into longs. An empty list leaves a property of length zero.
    void SetWindows(Window on, const char* property, std::vector<Window> windows, Atom type = XA_WINDOW) {
        std::vector<long> values(windows.begin(), windows.end());
        XChangeProperty(display_, on, Intern(property), type, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
        XSync(display_, False);
    }

    PrivateXServer server_;
    Display* display_ = nullptr;
    Window root_ = 0;
    // Relies on server_ being declared above, so the name is known when this is built.
    platform::X11Connection connection_{server_.name().c_str()};
    platform::X11WindowSystem windows_{connection_};
};

// Upper was mapped after Lower, so it is stacked above it and comes first. The unmapped window is
// left out. A window without WM_NAME gets "" as its title, and Lower's Latin-1 byte 0xE9 must come
// back as UTF-8 "Café".
TEST_F(X11WindowSystemTest, WithoutWindowManagerMappedRootChildrenTopmostFirst) {
    Window lower = MakeWindow(root_, "Lower");
    Window upper = MakeWindow(root_, "Upper");
    MakeWindow(root_, "Hidden", false);
    XStoreName(display_, lower, "Caf\xE9");  // Latin-1 WM_NAME only
    XSync(display_, False);
    EXPECT_THAT(windows_.TopLevelWindows(),
                ElementsAre(TopLevelWindow{upper, "Upper", ""}, TopLevelWindow{lower, "Lower", "Café"}));
}

// The frame has no class but holds a client with WM_STATE in NormalState (1). The list must name
// the client, not the frame that is the root's child.
TEST_F(X11WindowSystemTest, ClientBelowAFrameStandsForIt) {
    Window frame = MakeWindow(root_, nullptr);
    Window client = MakeWindow(frame, "Framed");
    long state[2] = {1, 0};
    XChangeProperty(display_, client, Intern("WM_STATE"), Intern("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
    XSync(display_, False);
    EXPECT_THAT(windows_.TopLevelWindows(), ElementsAre(Field(&TopLevelWindow::id, client)));
}

// With only _NET_CLIENT_LIST, its order is kept and NotManaged is left out. Once the stacking
// list, bottom to top, is there, it wins and is read topmost first: second, then first.
TEST_F(X11WindowSystemTest, WindowManagerClientListDecidesTheWindows) {
    Window first = MakeWindow(root_, "First");
    Window second = MakeWindow(root_, "Second");
    MakeWindow(root_, "NotManaged");
    SetWindows(root_, "_NET_CLIENT_LIST", {first, second});
    EXPECT_THAT(windows_.TopLevelWindows(),
                ElementsAre(Field(&TopLevelWindow::id, first), Field(&TopLevelWindow::id, second)));
    SetWindows(root_, "_NET_CLIENT_LIST_STACKING", {first, second});  // bottom to top
    EXPECT_THAT(windows_.TopLevelWindows(),
                ElementsAre(Field(&TopLevelWindow::id, second), Field(&TopLevelWindow::id, first)));
}

// Without a manager, the window must get the input focus directly and be restacked on top.
// XQueryTree lists children bottom to top, so the last one is the topmost.
TEST_F(X11WindowSystemTest, WithoutWindowManagerTheWindowIsRaisedAndFocused) {
    Window target = MakeWindow(root_, "Target");
    MakeWindow(root_, "Cover");
    windows_.SetForegroundWindow(target);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    EXPECT_EQ(focus, target);
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, root_, &rootReturn, &parent, &children, &count);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(children[count - 1], target);
    XFree(children);
    windows_.SetForegroundWindow(0x7fffff);  // no such window: ignored
}

// Whether XTest keys can reach the window in front: as the window manager of XWayland tells it, no
// active window means a native Wayland window has the focus. A server without such a manager cannot
// tell and counts as reachable; no server at all as unreachable.
TEST_F(X11WindowSystemTest, AnXClientInFrontIsToldByTheActiveWindow) {
    EXPECT_TRUE(windows_.XClientInFront()) << "no window manager: cannot tell";
    Window client = MakeWindow(root_, "Client");
    // An unmapped check window naming itself, both on the root and on itself, plus
    // _NET_ACTIVE_WINDOW in _NET_SUPPORTED, is how an EWMH manager announces itself.
    Window check = MakeWindow(root_, nullptr, false);
    SetWindows(root_, "_NET_SUPPORTING_WM_CHECK", {check});
    SetWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
    SetWindows(root_, "_NET_SUPPORTED", {Intern("_NET_ACTIVE_WINDOW")}, XA_ATOM);
    SetWindows(root_, "_NET_ACTIVE_WINDOW", {0});
    EXPECT_FALSE(windows_.XClientInFront()) << "a native window in front";
    SetWindows(root_, "_NET_ACTIVE_WINDOW", {client});
    EXPECT_TRUE(windows_.XClientInFront());

    // A display number with no server behind it must count as unreachable.
    platform::X11Connection nowhere(":9876");
    EXPECT_FALSE(platform::X11WindowSystem(nowhere).XClientInFront());
}

TEST_F(X11WindowSystemTest, WindowManagerIsAskedToActivate) {
    Window target = MakeWindow(root_, "Target");
    Window check = MakeWindow(root_, nullptr, false);
    SetWindows(root_, "_NET_SUPPORTING_WM_CHECK", {check});
    SetWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
    SetWindows(root_, "_NET_SUPPORTED", {Intern("_NET_ACTIVE_WINDOW")}, XA_ATOM);
    // Selecting SubstructureRedirect on the root makes display_ receive the _NET_ACTIVE_WINDOW
    // client message sent to the root.
    XSelectInput(display_, root_, SubstructureRedirectMask);
    XSync(display_, False);

    // The stand-in window manager answers the first request by naming the window active.
    std::thread windowManager([&] {
        XEvent event;
        // Waits for exactly one event. If it is not the activation request, nothing is set and the
        // check below fails.
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == Intern("_NET_ACTIVE_WINDOW")) {
            SetWindows(root_, "_NET_ACTIVE_WINDOW", {event.xclient.window});
        }
    });
    // Only the thread uses display_ until join; the main thread works through connection_
    // meanwhile.
    windows_.SetForegroundWindow(target);
    windowManager.join();

    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    EXPECT_NE(focus, target);  // left to the window manager
    unsigned char* data = nullptr;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, rest = 0;
    // Reads one WINDOW item. Format-32 data comes back as longs, hence the unsigned long read.
    XGetWindowProperty(display_, root_, Intern("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type, &format,
                       &items, &rest, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*reinterpret_cast<unsigned long*>(data), target);
    XFree(data);
}

}  // namespace
}  // namespace zembrix::e2e
