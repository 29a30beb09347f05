// The finder on a real X server: the innermost window under the pointer, its title and class, and
// the pointer grab that lasts for the drag and ends by itself with the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "platform/x11_window_picker.h"

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zembrix::platform {
namespace {

// Deleter for DisplayPtr, so a connection closes when its owner is reset or leaves scope. A null
// pointer from a failed open never reaches XCloseDisplay, because unique_ptr skips its deleter for
// null.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Connects to the named display, not to $DISPLAY. The result is null when the connection fails;
// SetUp asserts on it.
DisplayPtr OpenDisplay(const std::string& name) { return DisplayPtr(XOpenDisplay(name.c_str())); }

// A top-level window with a child "button" in it, both named and classed, mapped and on top.
class PickerTargets : public ::testing::Test {
  protected:
    // Builds the scene every test starts from. The top-level window covers root (40,40)-(280,200).
    // The child is placed at (150,100) inside it, so on the root it covers (190,140)-(250,170).
    void SetUp() override {
        // Both skips come before display_ is set, so TearDown's null check is what keeps it from
        // touching a window that was never made.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        display_ = OpenDisplay(server_.name());
        ASSERT_TRUE(display_);
        Display* d = display_.get();
        Window root = DefaultRootWindow(d);
        // Zeroed so that only the fields named in each value mask take effect.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;  // placed exactly where asked, with or without a window manager
        // Asked for so that WaitForMap can see the top-level's MapNotify. The child reuses these
        // attributes and gets the same mask.
        attributes.event_mask = StructureNotifyMask;
        topLevel_ = XCreateWindow(d, root, kTopX, kTopY, 240, 160, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        Name(topLevel_, "Picker Target Window", "pickertarget", "PickerTarget");
        // The child's value mask has no CWOverrideRedirect, so this reset only keeps the struct in
        // line with what the child actually gets.
        attributes.override_redirect = False;
        child_ = XCreateWindow(d, topLevel_, kChildX, kChildY, 60, 30, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask, &attributes);
        Name(child_, "OK", "button", "Button");
        // The child is mapped first, so it is already viewable the moment its parent is mapped.
        // XMapRaised then puts the top-level above every sibling.
        XMapWindow(d, child_);
        XMapRaised(d, topLevel_);
        // Blocks until the server reports the map, so no test picks before the windows can be
        // seen.
        WaitForMap(topLevel_);
    }

    // Destroying the top-level takes the child and any window a test made inside it along. The
    // XSync makes the destroy reach the server before display_ and then server_ are torn down, in
    // reverse order of declaration.
    void TearDown() override {
        if (!display_) return;
        XDestroyWindow(display_.get(), topLevel_);
        XSync(display_.get(), False);
    }

    // Sets WM_NAME and WM_CLASS. XClassHint wants non-const char*, so the literals are copied into
    // strings that live until XSetClassHint returns.
    void Name(Window window, const char* title, const char* resName, const char* resClass) {
        XStoreName(display_.get(), window, title);
        XClassHint hint{};
        std::string name = resName;
        std::string klass = resClass;
        hint.res_name = name.data();
        hint.res_class = klass.data();
        XSetClassHint(display_.get(), window, &hint);
    }

    // XWindowEvent blocks for the next StructureNotify event of this window. The loop drops
    // others, such as ConfigureNotify, until MapNotify comes, and it never returns if the window
    // is not mapped.
    void WaitForMap(Window window) {
        XEvent event{};
        do {
            XWindowEvent(display_.get(), window, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
    }

    // Moves the pointer and picks with the server grabbed, so that no other client can move the
    // pointer or stack a window above ours in between.
    std::optional<PickedWindow> PickAt(int x, int y) {
        Display* d = display_.get();
        X11WindowPicker picker(d);
        XGrabServer(d);
        // Raised again while the server is grabbed, so the top-level is above any window mapped
        // after SetUp when the pointer lands.
        XRaiseWindow(d, topLevel_);
        // With None as the source window, the pointer moves to the absolute root position (x, y).
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        // Makes sure the raise and the warp are done before the picker asks where the pointer is.
        XSync(d, False);
        std::optional<PickedWindow> picked = picker.WindowUnderPointer();
        // Ungrabbed and synced before returning, so other clients, and the next PickAt, run
        // against a server that is free again.
        XUngrabServer(d);
        XSync(d, False);
        return picked;
    }

    // The top-level's root position. kChildX and kChildY are relative to it, so the child's root
    // origin is (40+150, 40+100) = (190,140).
    static constexpr int kTopX = 40;
    static constexpr int kTopY = 40;
    static constexpr int kChildX = 150;
    static constexpr int kChildY = 100;

    // Whether a client other than the picker's could grab the pointer right now.
    bool PointerIsFree() {
        // A second connection stands for "another client". XGrabPointer fails while the picker's
        // connection holds the pointer. A grab that succeeds is released at once, and XSync sends
        // the ungrab before the connection closes on return, so the check itself leaves the
        // pointer free.
        DisplayPtr other = OpenDisplay(server_.name());
        int status = XGrabPointer(other.get(), DefaultRootWindow(other.get()), False, ButtonReleaseMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (status == GrabSuccess) XUngrabPointer(other.get(), CurrentTime);
        XSync(other.get(), False);
        return status == GrabSuccess;
    }

    // Declared before display_, so the server is started first and stopped last, after the
    // connection to it has closed.
    e2e::PrivateXServer server_;
    DisplayPtr display_;
    // Stays 0 when SetUp skips; TearDown only uses it after checking display_.
    Window topLevel_ = 0;
    Window child_ = 0;
};

// (60,60) is inside the top-level (40..280) but above and to the left of the child (190..250,
// 140..170), so the innermost window is the top-level itself.
TEST_F(PickerTargets, DropOnWindowGivesItsTitleAndClass) {
    auto picked = PickAt(kTopX + 20, kTopY + 20);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->title, "Picker Target Window");
    EXPECT_EQ(picked->className, "PickerTarget");
}

// (200,150) is 10 pixels into the 60x30 child, so its own "OK"/"Button" must win over the
// top-level around it.
TEST_F(PickerTargets, DropOnChildGivesTheChildNotItsTopLevel) {
    auto picked = PickAt(kTopX + kChildX + 10, kTopY + kChildY + 10);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->title, "OK");
    EXPECT_EQ(picked->className, "Button");
}

// plain is a nameless 30x30 child at (10,10), covering root (50..80, 50..80), so (60,60) lands on
// it and the finder must walk up to the named top-level. nameless is a top-level at (500,400) with
// no name anywhere up to the root, so (520,420) must give a default PickedWindow with every field
// empty.
TEST_F(PickerTargets, UnnamedPartGivesTheNamedWindowAroundItAndNothingNamedGivesEmptyTexts) {
    Display* d = display_.get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window plain = XCreateWindow(d, topLevel_, 10, 10, 30, 30, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect, &attributes);
    XMapWindow(d, plain);
    Window nameless = XCreateWindow(d, DefaultRootWindow(d), 500, 400, 60, 60, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(d, nameless);
    XSync(d, False);
    auto picked = PickAt(kTopX + 20, kTopY + 20);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->title, "Picker Target Window");
    EXPECT_EQ(picked->className, "PickerTarget");
    picked = PickAt(520, 420);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, PickedWindow{});
}

// Creating, destroying and syncing leaves an id the server no longer knows. ReadWindow on it must
// give a default PickedWindow, and reaching the expectation shows the failed request did not end
// the test process.
TEST_F(PickerTargets, ReadingAVanishedWindowGivesEmptyTextsAndKeepsRunning) {
    Display* d = display_.get();
    X11WindowPicker picker(d);
    Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    XSync(d, False);
    EXPECT_EQ(picker.ReadWindow(gone), PickedWindow{});
}

// BeginDrag on this connection holds the pointer, so another client's grab fails until EndDrag
// gives it back.
TEST_F(PickerTargets, DragHoldsThePointerUntilItEnds) {
    X11WindowPicker picker(display_.get());
    ASSERT_TRUE(picker.BeginDrag(topLevel_));
    EXPECT_TRUE(picker.dragging());
    EXPECT_FALSE(PointerIsFree());
    picker.EndDrag();
    EXPECT_FALSE(picker.dragging());
    EXPECT_TRUE(PointerIsFree());
}

// The window, picker and grab all belong to a separate connection. After release() nothing of the
// picker's own can end the drag, so the pointer can only come free when the server drops the grab
// of a client whose connection closed.
TEST_F(PickerTargets, ProgramEndingMidDragGivesThePointerBack) {
    DisplayPtr dying = OpenDisplay(server_.name());
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window window =
        XCreateWindow(dying.get(), DefaultRootWindow(dying.get()), 0, 0, 20, 20, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(dying.get(), window);
    XSync(dying.get(), False);
    auto picker = std::make_unique<X11WindowPicker>(dying.get());
    ASSERT_TRUE(picker->BeginDrag(window));
    ASSERT_FALSE(PointerIsFree());
    picker.release();  // the process "ends" without ending the drag: only the connection closes
    // Closing the connection is the only thing that happens before the check.
    dying.reset();
    EXPECT_TRUE(PointerIsFree());
}

// The finder on a desktop with a real reparenting window manager: the application's window sits
// inside a frame with a title bar that belong to the manager.
class PickerUnderWindowManager : public ::testing::Test {
  protected:
    // Starts a reparenting manager on the private server and maps one named client with an unnamed
    // part inside it. It then waits until the manager has framed the client, and records the frame
    // extents and the client's root position.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        display_ = OpenDisplay(server_.name());
        ASSERT_TRUE(display_);
        Display* d = display_.get();
        // The manager announces itself on the root window once it has set up.
        const Atom supportingCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        // The lambda reports readiness once the root's _NET_SUPPORTING_WM_CHECK property holds at
        // least one window; the assertion below fails when no process comes back.
        manager_ = e2e::StartOpenbox(
            server_.name(), [&] { return !ReadWindows(DefaultRootWindow(d), supportingCheck).empty(); });
        ASSERT_TRUE(manager_) << "openbox did not start (is it installed?)";

        // Not override-redirect, unlike the windows in PickerTargets, so the manager takes it over
        // and puts a frame with a title bar around it.
        client_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 300, 200, 0, 0, 0xffffff);
        XStoreName(d, client_, "Managed App");
        XClassHint hint{};
        std::string name = "managedapp";
        std::string klass = "ManagedApp";
        hint.res_name = name.data();
        hint.res_class = klass.data();
        XSetClassHint(d, client_, &hint);
        // A part of the application without a name of its own, as most toolkits' inner windows are.
        part_ = XCreateSimpleWindow(d, client_, 100, 80, 100, 60, 0, 0, 0x808080);
        XMapWindow(d, part_);
        XMapWindow(d, client_);
        // Waits for four extents with a positive top (index 2) and a viewable client, meaning the
        // frame is drawn and mapped. The message shows how far the manager got when the wait runs
        // out.
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        ASSERT_TRUE(WaitFor([&] {
            frameExtents_ = ReadCardinals(client_, extents);
            return frameExtents_.size() == 4 && frameExtents_[2] > 0 && Viewable(client_);
        })) << "the window manager did not frame the window: extents "
            << frameExtents_.size() << ", viewable " << Viewable(client_);
        Window child = 0;
        // The client's origin in root coordinates after reparenting. The frame may have moved it
        // from the (100,100) it asked for, so the cases are placed relative to this point.
        XTranslateCoordinates(d, client_, DefaultRootWindow(d), 0, 0, &clientX_, &clientY_, &child);
    }

    // Polls up to 200 times, 50 ms apart, about 10 s in all. The XSync before each check makes the
    // condition see changes the manager has already made on the server.
    template <typename Condition>
    bool WaitFor(Condition condition) {
        for (int i = 0; i < 200; ++i) {
            XSync(display_.get(), False);
            if (condition()) return true;
            usleep(50 * 1000);
        }
        return false;
    }

    // Reads at most 16 CARDINAL items and gives an empty vector unless the read succeeds with
    // 32-bit data. Xlib hands format-32 items back as longs, hence the cast. Whatever data came
    // back is freed, even on a format mismatch.
    std::vector<long> ReadCardinals(Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display_.get(), window, property, 0, 16, False, XA_CARDINAL, &type, &format,
                               &count, &remaining, &data) == Success &&
            data != nullptr && format == 32) {
            auto* longs = reinterpret_cast<long*>(data);
            values.assign(longs, longs + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    // The same read with type WINDOW. SetUp uses it on the root's _NET_SUPPORTING_WM_CHECK to tell
    // that the manager is up.
    std::vector<long> ReadWindows(Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display_.get(), window, property, 0, 16, False, XA_WINDOW, &type, &format,
                               &count, &remaining, &data) == Success &&
            data != nullptr && format == 32) {
            auto* longs = reinterpret_cast<long*>(data);
            values.assign(longs, longs + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    // False when the attributes cannot be read. IsViewable needs the window and every ancestor
    // mapped, so it turns true only after the manager maps the frame.
    bool Viewable(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_.get(), window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // The innermost window under (x, y) and what the finder makes of it.
    std::pair<Window, std::optional<PickedWindow>> PickAt(int x, int y) {
        Display* d = display_.get();
        X11WindowPicker picker(d);
        // No server grab here, unlike PickerTargets, since the manager must go on running while
        // the test picks.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        XSync(d, False);
        // Both answers are returned, so a case can check which window is really hit separately
        // from the window the finder reports for it.
        Window innermost = picker.InnermostWindowUnderPointer();
        return {innermost, picker.WindowUnderPointer()};
    }

    e2e::PrivateXServer server_;
    DisplayPtr display_;
    std::unique_ptr<e2e::ChildProcess> manager_;
    Window client_ = 0;
    Window part_ = 0;
    std::vector<long> frameExtents_;  // left, right, top, bottom
    int clientX_ = 0;
    int clientY_ = 0;
};

// "title bar" is half the top extent above the client's origin. With a top of 20 it is 10 pixels
// up, inside the manager's frame. "inside" hits the client itself, and "unnamed part" at client
// (150,100) falls in part_. All three must report the client's title and class.
TEST_F(PickerUnderWindowManager, TitleBarAndUnnamedPartsGiveTheApplicationWindow) {
    struct Case {
        const char* where;
        int x, y;
        Window innermost;  // 0: a window of the manager
    };
    const Case cases[] = {
        {"title bar", clientX_ + 40, clientY_ - static_cast<int>(frameExtents_[2]) / 2, 0},
        {"inside", clientX_ + 20, clientY_ + 20, client_},
        {"unnamed part", clientX_ + 150, clientY_ + 100, part_},
    };
    for (const Case& c : cases) {
        auto [innermost, picked] = PickAt(c.x, c.y);
        // 0 marks a window of the manager, whose id cannot be known ahead. For it the test only
        // requires some window other than the client.
        if (c.innermost != 0) {
            EXPECT_EQ(innermost, c.innermost) << c.where;
        } else {
            EXPECT_NE(innermost, client_) << c.where << " is the manager's";
            EXPECT_NE(innermost, 0u) << c.where;
        }
        ASSERT_TRUE(picked.has_value()) << c.where;
        EXPECT_EQ(picked->title, "Managed App") << c.where;
        EXPECT_EQ(picked->className, "ManagedApp") << c.where;
    }
}

#ifdef ZEMBRIX_FINDER_PROBE
// The whole finder: the dialog on its own X server, its finder dragged with the real pointer.
class FinderDialogOnX : public ::testing::Test {
  protected:
    // No X work of its own here: each test starts its own processes on server_.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
    }

    // Everything the probe printed, up to its "done".
    std::vector<std::string> DropAt(int x, int y) {
        // Runs the probe with the display and the drop point. NextLine waits up to 20 s for each
        // line. When no line comes, the loop stops and the lines read so far are returned, so a
        // hang shows up as a short list.
        e2e::ChildProcess finder(
            {ZEMBRIX_FINDER_PROBE, server_.name(), std::to_string(x), std::to_string(y)});
        std::vector<std::string> lines;
        while (auto line = finder.NextLine(std::chrono::seconds(20))) {
            lines.push_back(*line);
            // Lines after "done" are not read.
            if (*line == "done") break;
        }
        return lines;
    }

    e2e::PrivateXServer server_;
};

TEST_F(FinderDialogOnX, DropOnAWindowFillsItsTitleAndClassIntoReadOnlyBoxes) {
    // The probe's "ready" line must come first, so the drop cannot land before the target window
    // is there.
    e2e::ChildProcess target(
        {ZEMBRIX_PROBE_WINDOW, server_.name(), "ProbeTarget", "Probe Title", "500", "300"});
    auto ready = target.NextLine(std::chrono::seconds(20));
    // rfind from position 0 is a prefix test: the line only has to start with "ready".
    ASSERT_TRUE(ready && ready->rfind("ready", 0) == 0);

    // A found window gives its title and class in the boxes, the pointer free again, both matchers
    // set and the dialog accepted.
    EXPECT_EQ(DropAt(560, 340),
              (std::vector<std::string>{"dragging", "title Probe Title", "class ProbeTarget", "pointer free",
                                        "matchers title class", "accepted", "done"}));
}

TEST_F(FinderDialogOnX, DropOnTheBareDesktopFindsNoWindow) {
    // A drop where no window of the test lies gives empty boxes and no matchers, and refusing to
    // accept brings the error message about the missing target window.
    EXPECT_EQ(DropAt(780, 580),
              (std::vector<std::string>{"dragging", "title ", "class ", "pointer free", "matchers",
                                        "message target window null",
                                        "message ERROR : No target window specified", "done"}));
}
#endif

}  // namespace
}  // namespace zembrix::platform
