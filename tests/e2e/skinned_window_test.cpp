// The skinned main window of the assembled program on a real window manager (openbox on an X
// server of the test's own): the size it asks for, a double click on its signal view, and its fit
// on a small screen at 200 %.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_process.h"

// Last: Xlib's macros (None, Bool, ...) would break the test framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "x11_pointer.h"
#include "x11_window_tree.h"

#ifdef ZEMBRIX_PROGRAM
namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The skin's size in its own pixels.
constexpr int kSkinWidth = 647, kSkinHeight = 594;
// The Learn Key tab and the middle of its signal view, in the window's own pixels at 100 %.
constexpr int kKeysTabX = 392, kKeysTabY = 57;
constexpr int kSignalViewX = 485, kSignalViewY = 213;
constexpr int kFreePointX = 330, kFreePointY = 12;  // the title strip, beside the program's name

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// A picture in binary PPM (P6, 8 bits), as the program's --screenshot writes it for a .ppm name.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    unsigned long Pixel(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return (rgb[at] << 16) | (rgb[at + 1] << 8) | rgb[at + 2];
    }
};

Picture ReadPpm(const fs::path& path) {
    Picture picture;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0) return {};
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return in ? picture : Picture{};
}

bool CloseColours(unsigned long a, unsigned long b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 24)
            return false;
    }
    return true;
}

class SkinnedWindow : public ::testing::Test {
  protected:
    // A server with a screen of `screen` (Xvfb's -screen), openbox on it, and a data folder.
    void StartDesktop(const std::string& screen) {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (std::system("command -v openbox >/dev/null") != 0) GTEST_SKIP() << "openbox is needed";
        // On a loaded machine a server just started may still turn a client away: another one then.
        for (int attempt = 0; attempt < 3 && display_ == nullptr; ++attempt) {
            server_ = std::make_unique<PrivateXServer>(screen);
            if (server_->name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
            display_ = XOpenDisplay(server_->name().c_str());
        }
        ASSERT_NE(display_, nullptr);
        // The program's windows come and go (it starts again smaller when it would not fit): an
        // error about one of them is an answer, not a reason to end the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const Atom managerSelection = XInternAtom(display_, "WM_S0", False);
        manager_ = StartOpenbox(server_->name(),
                                [&] { return XGetSelectionOwner(display_, managerSelection) != 0; });
        ASSERT_TRUE(manager_) << "openbox did not start";
        char pattern[] = "/tmp/zembrix-skinned-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        program_.reset();
        manager_.reset();
        if (display_ != nullptr) XCloseDisplay(display_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The program on the test's server; `environment` as env takes it ("QT_SCALE_FACTOR=2").
    void StartProgram(const std::vector<std::string>& environment, const std::vector<std::string>& extra) {
        std::vector<std::string> argv = {"env", "DISPLAY=" + server_->name(), "QT_QPA_PLATFORM=xcb"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        for (const std::string& arg :
             {std::string(ZEMBRIX_PROGRAM), std::string("--dir"), dir_.string(), std::string("--replay"),
              std::string("/dev/null"), std::string("--print-messages")})
            argv.push_back(arg);
        argv.insert(argv.end(), extra.begin(), extra.end());
        program_ = std::make_unique<ChildProcess>(argv, 2);
        ASSERT_TRUE(program_->started());
    }

    std::vector<Window> AllWindows() { return e2e::AllWindows(display_); }

    // The shown client window named `title`; 0 while there is none.
    Window ShownClient(const std::string& title) {
        for (Window window : AllWindows()) {
            char* name = nullptr;
            if (!XFetchName(display_, window, &name) || name == nullptr) continue;
            const bool named = title == name;
            XFree(name);
            XWindowAttributes attributes{};
            Atom* protocols = nullptr;
            int count = 0;
            const bool client = XGetWMProtocols(display_, window, &protocols, &count) != 0;
            if (protocols != nullptr) XFree(protocols);
            if (named && client && XGetWindowAttributes(display_, window, &attributes) &&
                attributes.map_state == IsViewable)
                return window;
        }
        return 0;
    }

    Window WaitForClient(const std::string& title) {
        Window window = 0;
        WaitUntil([&] { return (window = ShownClient(title)) != 0; });
        return window;
    }

    // Where `window` is on the screen, in root pixels.
    XRectangle OnScreen(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                static_cast<unsigned short>(attributes.height)};
    }

    // The window manager's frame around `client`: its ancestor that is a child of the root.
    Window Frame(Window client) {
        Window window = client;
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return window;
            if (children != nullptr) XFree(children);
            if (parent == root || parent == 0) return window;
            window = parent;
        }
    }

    void Press(Window window, int x, int y) { ClickAt(display_, window, x, y); }

    // The first button held from (x, y) of `window` while the pointer goes (dx, dy) further.
    void Drag(Window window, int x, int y, int dx, int dy) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        for (int step = 1; step <= 10; ++step) {
            std::this_thread::sleep_for(30ms);
            XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX + dx * step / 10,
                                 rootY + dy * step / 10, CurrentTime);
            XSync(display_, False);
        }
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(300ms);
    }

    std::unique_ptr<PrivateXServer> server_;
    Display* display_ = nullptr;
    std::unique_ptr<ChildProcess> manager_;
    fs::path dir_;
    std::unique_ptr<ChildProcess> program_;
};

// One size, said as equal smallest and largest sizes: a tiling compositor floats such a window
// instead of stretching a tile around it. And a double click on the signal view opens the large
// view instead of starting a move of the window.
TEST_F(SkinnedWindow, AsksForItsOneSizeAndItsSignalViewTakesADoubleClick) {
    StartDesktop("1024x768x24");
    if (IsSkipped() || HasFatalFailure()) return;
    StartProgram({}, {});
    const Window window = WaitForClient("Zembrix");
    ASSERT_NE(window, 0u) << "no window shown";

    Press(window, kKeysTabX, kKeysTabY);
    std::this_thread::sleep_for(300ms);
    // A drag from the view leaves the window where it is; from a free point of the skin it moves it.
    const XRectangle before = OnScreen(window);
    Drag(window, kSignalViewX, kSignalViewY, 60, 40);
    const XRectangle stayed = OnScreen(window);
    EXPECT_EQ(stayed.x, before.x);
    EXPECT_EQ(stayed.y, before.y);
    Drag(window, kFreePointX, kFreePointY, 60, 40);
    EXPECT_TRUE(WaitUntil([&] { return OnScreen(window).x != stayed.x; }, 3s)) << "the skin did not move";

    Press(window, kSignalViewX, kSignalViewY);
    Press(window, kSignalViewX, kSignalViewY);
    EXPECT_NE(WaitForClient("Signal"), 0u) << "the large signal view did not open";

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display_, window, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, kSkinWidth);
    EXPECT_EQ(hints.min_height, kSkinHeight);
    EXPECT_EQ(hints.max_width, kSkinWidth);
    EXPECT_EQ(hints.max_height, kSkinHeight);
}

// At 200 % the window (1294 x 1188 as drawn) would not fit a screen of 1280 x 1000: it is drawn
// smaller, whole on the screen, and what the screen shows at its bottom (the status panel and
// "Active Group") is what the window drew there.
TEST_F(SkinnedWindow, AtTwoHundredPercentTheWholeWindowIsOnTheScreen) {
    constexpr int kScreenWidth = 1280, kScreenHeight = 1000;
    StartDesktop("1280x1000x24");
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path own = dir_ / "own.ppm";
    // The window's own picture comes a while after it is shown; the screen is read before then.
    StartProgram({"QT_SCALE_FACTOR=2"}, {"--screenshot", own.string(), "--screenshot-delay", "6000"});
    const Window window = WaitForClient("Zembrix");
    ASSERT_NE(window, 0u) << "no window shown";
    std::this_thread::sleep_for(1s);

    const XRectangle client = OnScreen(window);
    const XRectangle frame = OnScreen(Frame(window));
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, kScreenWidth);
    EXPECT_LE(frame.y + frame.height, kScreenHeight);
    // Still enlarged, as far as the screen allows.
    EXPECT_GT(client.height, kSkinHeight);
    EXPECT_GE(client.height, kScreenHeight - 60);

    XImage* screen = XGetImage(display_, DefaultRootWindow(display_), 0, 0, kScreenWidth, kScreenHeight,
                               AllPlanes, ZPixmap);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !program_->Running(); }, 60s)) << "the program did not end";
    const Picture picture = ReadPpm(own);
    ASSERT_NEAR(picture.width, client.width, 1);
    ASSERT_NEAR(picture.height, client.height, 1);
    // The status panel's band: the lowest fifth of the window.
    int matching = 0, compared = 0;
    for (int y = picture.height * 4 / 5; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int rootX = client.x + x, rootY = client.y + y;
            ++compared;
            if (rootX < kScreenWidth && rootY < kScreenHeight &&
                CloseColours(XGetPixel(screen, rootX, rootY) & 0xffffff, picture.Pixel(x, y)))
                ++matching;
        }
    }
    XDestroyImage(screen);
    EXPECT_GE(matching, compared * 9 / 10) << matching << " of " << compared << " pixels as drawn";
}

}  // namespace
}  // namespace zembrix::e2e
#endif
