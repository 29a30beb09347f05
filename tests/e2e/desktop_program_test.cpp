// The assembled desktop program, started as a user starts it, on an X server of its own with a
// folder of its files: checked through what it does (files written, windows shown).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_process.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"

// Last: Xlib's macros (None, Bool, ...) would break the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x11_pointer.h"
#include "x11_window_tree.h"

#ifdef ZEMBRIX_PROGRAM
namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<uint32_t> kPlaySamples = {9000, 4500, 560, 1690, 560, 560};
constexpr const char* kPlayPress = "9100 4480 570 1700 550 565\n";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// A fixture folder: the settings, one learned button "Play" and an Entry that launches a script
// which adds a line to "launched" at every run.
// The Keys page's tab, its list's first row and its Delete button, in window pixels.
constexpr int kKeysTabX = 392, kKeysTabY = 57;
constexpr int kFirstKeyRowX = 63, kFirstKeyRowY = 127;
constexpr int kDeleteKeyX = 419, kDeleteKeyY = 159;

// The windows the test looks into belong to other programs and may go at any moment (a box
// closing, the tray re-docking): an error about one is an answer, not a reason to end the test
// process (which would leave its servers and programs running).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Whether another client holds the grab of a key combination: our own grab of it is refused then.
bool GrabTakenByAnother(Display* display, KeySym keysym, unsigned int modifiers) {
    static bool refused;
    refused = false;
    XSync(display, False);
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        if (error->error_code == BadAccess) refused = true;
        return 0;
    });
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (!refused) XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    XSetErrorHandler(previous);
    return refused;
}

class DesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        display_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(display_, nullptr);
        XSetErrorHandler(IgnoreXError);
        char pattern[] = "/tmp/zembrix-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const fs::path script = dir_ / "count.sh";
        std::ofstream(script) << "#!/bin/sh\necho run >> \"$(dirname \"$0\")/launched\"\n";
        fs::permissions(script, fs::perms::owner_all);

        model::KeyDatabase db;
        db.AppendKey("Play", kPlaySamples);
        db.AddGroup("Media");
        db.EditSlot(0, 0, [&](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.groupName = "Media";
            slot.keyName = "Play";
            slot.entryName = "Count";
            slot.actionKind = model::kLaunchApplication;
            slot.applicationPath = script.string();
            slot.repeatDelayEnabled = 1;
        });
        model::RecordingMessageSink sink;
        ASSERT_TRUE(model::SaveKeyDatabase(
            model::DataFilePath(dir_.string(), model::kKeyDatabaseFileName),
            model::DataFilePath(dir_.string(), model::kRemoteDefinitionFileName), db, sink));
    }

    void TearDown() override {
        program_.reset();
        if (display_ != nullptr) XCloseDisplay(display_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // `nextGroupHotKey`: the line as the Settings page saves it; by default hot keys the stock keymap
    // leaves alone.
    void WriteSettings(int repeatDelayMs, bool minimizeToTray,
                       const std::string& nextGroupHotKey = "Ctrl+Alt+N") {
        std::ofstream(dir_ / "Zembrix.ini", std::ios::binary)
            << "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\nERROR_TOLERANCE  = 35\r\n"
               "PARALLEL_PORT_ADDRESS   = 0x378\r\nREPEAT_DELAY   = "
            << repeatDelayMs << "\r\nALLOW_TO_ENTER_SYSTEM_KEY = NO \r\nMINIMIZE_TO_SYSTEM_TRAY = "
            << (minimizeToTray ? "YES" : "NO") << " \r\n"
            << "NEXT_GROUP_HOT_KEY = " << nextGroupHotKey
            << "\r\nPREVIOUS_GROUP_HOT_KEY = Ctrl+Alt+P\r\n"
            // Keys sent into this X server, where the test can see them.
            << "KEY_SENDER = XTEST\r\n";
    }

    // `outputFd` 2 reads the program's messages (--print-messages prints them there).
    void Start(std::vector<std::string> extra = {}, int outputFd = 1) {
        std::vector<std::string> argv = {
            "env",        "DISPLAY=" + server_.name(), "QT_QPA_PLATFORM=xcb", ZEMBRIX_PROGRAM, "--dir",
            dir_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        program_ = std::make_unique<ChildProcess>(argv, outputFd);
        ASSERT_TRUE(program_->started());
    }

    std::vector<std::string> Launches() {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(dir_ / "launched"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    std::vector<Window> AllWindows() { return e2e::AllWindows(display_); }

    bool HasProperty(Window window, const char* name) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display_, name, False);
        const bool found = XGetWindowProperty(display_, window, property, 0, 4, False, AnyPropertyType, &type,
                                              &format, &count, &remaining, &data) == Success &&
                           type != 0;
        if (data != nullptr) XFree(data);
        return found;
    }

    // The program's main window: the client named "Zembrix".
    Window MainWindow() {
        for (Window window : AllWindows()) {
            char* name = nullptr;
            if (XFetchName(display_, window, &name) && name != nullptr) {
                const bool ours = std::string(name) == "Zembrix" && HasProperty(window, "WM_PROTOCOLS");
                XFree(name);
                if (ours) return window;
            }
        }
        return 0;
    }

    // WM_STATE of a client: 1 normal, 3 iconic, 0 withdrawn (also when the manager dropped it).
    long WmState(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display_, "WM_STATE", False);
        long state = 0;
        if (XGetWindowProperty(display_, window, property, 0, 2, False, property, &type, &format, &count,
                               &remaining, &data) == Success &&
            data != nullptr && count >= 1)
            state = reinterpret_cast<long*>(data)[0];
        if (data != nullptr) XFree(data);
        return state;
    }

    bool Viewable(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    // A tray icon docked: an XEmbed client that the tray has taken into its own window.
    bool TrayIconDocked() {
        for (Window window : AllWindows()) {
            if (!HasProperty(window, "_XEMBED_INFO")) continue;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, window, &root, &parent, &children, &count)) continue;
            if (children != nullptr) XFree(children);
            // Not a top-level window, nor one the window manager framed.
            if (parent != root && !HasProperty(window, "WM_STATE")) return true;
        }
        return false;
    }

    // A click with the first button at a point of the program's window, in its own pixels: the
    // skinned window places its tabs and buttons at fixed pixels, whatever the font.
    void ClickAt(Window window, int x, int y) { e2e::ClickAt(display_, window, x, y); }

    // A fingerprint of the window's pixels, to see that a click changed what it shows.
    uint64_t Pixels(Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return 0;
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return 0;
        uint64_t hash = 1469598103934665603ull;
        for (int y = 0; y < attributes.height; y += 2) {
            for (int x = 0; x < attributes.width; x += 2)
                hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ull;
        }
        XDestroyImage(image);
        return hash;
    }

    // Clicks a page's tab until the window shows another picture: a window mapped a moment ago may
    // not take clicks yet.
    bool OpenPage(Window window, int tabX, int tabY) {
        const uint64_t before = Pixels(window);
        for (int attempt = 0; attempt < 5; ++attempt) {
            ClickAt(window, tabX, tabY);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (std::chrono::steady_clock::now() < deadline) {
                if (Pixels(window) != before) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    }

    // The window manager's close request, as the title bar's close button or Alt+F4 sends it.
    void RequestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XSync(display_, False);
    }

    // The program's output lines until it ends (or stops writing for `quiet`).
    std::string OutputUntilEnd(std::chrono::milliseconds quiet = 20s) {
        std::string output;
        while (std::optional<std::string> line = program_->NextLine(quiet)) output += *line + "\n";
        return output;
    }

    std::string DataFile(const char* name) { return model::DataFilePath(dir_.string(), name); }

    // Whether either Shift key is down on the server.
    bool ShiftDown() {
        char keys[32];
        XQueryKeymap(display_, keys);
        for (KeySym sym : {XK_Shift_L, XK_Shift_R}) {
            const KeyCode code = XKeysymToKeycode(display_, sym);
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) return true;
        }
        return false;
    }

    // The program's main window once it is shown, 0 when it never is.
    Window WaitForShownWindow() {
        Window window = 0;
        const bool shown = WaitUntil([&] {
            window = MainWindow();
            return window != 0 && Viewable(window);
        });
        return shown ? window : 0;
    }

    // Deletes the first learned key on the Learn Key page, then asks the window to close.
    void DeleteFirstKeyAndClose(Window window) {
        ClickAt(window, kKeysTabX, kKeysTabY);
        ClickAt(window, kFirstKeyRowX, kFirstKeyRowY);
        ClickAt(window, kDeleteKeyX, kDeleteKeyY);
        RequestClose(window);
    }

    // Viewable windows named "Zembrix" other than the main one: message boxes.
    int MessageBoxes(Window main) {
        int count = 0;
        for (Window window : AllWindows()) {
            char* name = nullptr;
            if (window == main || !XFetchName(display_, window, &name) || name == nullptr) continue;
            if (std::string(name) == "Zembrix" && Viewable(window)) ++count;
            XFree(name);
        }
        return count;
    }

    ChildProcess StartAlongside(const std::vector<std::string>& command) {
        std::vector<std::string> argv = {"env", "DISPLAY=" + server_.name()};
        argv.insert(argv.end(), command.begin(), command.end());
        return ChildProcess(argv);
    }

    PrivateXServer server_;
    Display* display_ = nullptr;
    fs::path dir_;
    std::unique_ptr<ChildProcess> program_;
};

TEST_F(DesktopProgram, ReplayedPressesLaunchOncePerRepeatDelay) {
    WriteSettings(300, false);
    // A press, the same button held on (repeats within the delay), a pause longer than the delay,
    // then one more press: the repeat tick of the window must free the button again.
    std::ofstream(dir_ / "capture.txt") << "23000\n"
                                        << kPlayPress << "23000\n"
                                        << kPlayPress << "800000\n"
                                        << kPlayPress << "23000\n";
    Start({"--replay", (dir_ / "capture.txt").string(), "--replay-realtime"});
    ASSERT_TRUE(WaitUntil([&] { return MainWindow() != 0 && Viewable(MainWindow()); })) << "no window shown";
    EXPECT_TRUE(WaitUntil([&] { return Launches().size() >= 2; })) << "launched " << Launches().size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Launches().size(), 2u);
}

// Started where no session bus can be reached, the window does not load libmosquitto (no MQTT is
// asked for), and the programs it starts see the environment as it was: no bus address of its own.
TEST_F(DesktopProgram, ALeanStartLeavesTheEnvironmentOfItsProgramsAlone) {
    WriteSettings(300, false);
    std::ofstream(dir_ / "count.sh") << "#!/bin/sh\necho \"run ${DBUS_SESSION_BUS_ADDRESS-unset}\" >> "
                                        "\"$(dirname \"$0\")/launched\"\n";
    std::ofstream(dir_ / "capture.txt") << "23000\n" << kPlayPress << "23000\n";
    const fs::path runtime = dir_ / "run";
    fs::create_directories(runtime);
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "env", "-u", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtime.string(), "PATH=/usr/bin:/bin",
        "DISPLAY=" + server_.name(), "QT_QPA_PLATFORM=xcb", ZEMBRIX_PROGRAM, "--dir", dir_.string(),
        "--replay", (dir_ / "capture.txt").string(), "--replay-realtime"});
    ASSERT_TRUE(program_->started());
    ASSERT_NE(WaitForShownWindow(), 0u) << "no window shown";
    ASSERT_TRUE(WaitUntil([&] { return !Launches().empty(); })) << "nothing launched";
    EXPECT_EQ(Launches().front(), "run unset");
    const std::string maps = ReadFile("/proc/" + std::to_string(program_->pid()) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("libmosquitto"), std::string::npos);
}

TEST_F(DesktopProgram, MinimiseGoesIntoATrayThatStartedLater) {
    if (std::system("command -v openbox >/dev/null && command -v trayer >/dev/null") != 0)
        GTEST_SKIP() << "openbox and trayer are needed";
    const Atom managerSelection = XInternAtom(display_, "WM_S0", False);
    const auto manager =
        StartOpenbox(server_.name(), [&] { return XGetSelectionOwner(display_, managerSelection) != 0; });
    ASSERT_TRUE(manager) << "openbox did not start";
    WriteSettings(0, true);
    Start();
    Window window = 0;
    ASSERT_TRUE(WaitUntil([&] {
        window = MainWindow();
        return window != 0 && WmState(window) == NormalState;
    })) << "no window shown";
    EXPECT_FALSE(TrayIconDocked());

    // Without a notification area the window only minimises: it could not be brought back otherwise.
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] { return WmState(window) == IconicState; }));
    XMapRaised(display_, window);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] { return WmState(window) == NormalState; }));

    ChildProcess tray = StartAlongside({"trayer", "--edge", "bottom", "--SetDockType", "false"});
    ASSERT_TRUE(WaitUntil([&] { return TrayIconDocked(); })) << "the icon did not appear in the tray";
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] { return !Viewable(window) && WmState(window) == WithdrawnState; }))
        << "hidden in the tray, state " << WmState(window);
}

// A press whose program has gone: while the window is shown a box says so; while it is hidden in
// the tray nobody would see a box, so the message goes to a tray notice, the status panel and stderr
// and no box waits for a click.
TEST_F(DesktopProgram, APressTimeErrorWhileHiddenInTheTrayOpensNoBox) {
    if (std::system("command -v openbox >/dev/null && command -v trayer >/dev/null") != 0)
        GTEST_SKIP() << "openbox and trayer are needed";
    const Atom managerSelection = XInternAtom(display_, "WM_S0", False);
    const auto manager =
        StartOpenbox(server_.name(), [&] { return XGetSelectionOwner(display_, managerSelection) != 0; });
    ASSERT_TRUE(manager) << "openbox did not start";
    ChildProcess tray = StartAlongside({"trayer", "--edge", "bottom", "--SetDockType", "false"});
    WriteSettings(0, true);
    fs::remove(dir_ / "count.sh");
    const fs::path presses = dir_ / "presses";
    ASSERT_EQ(mkfifo(presses.c_str(), 0600), 0);
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden in the tray" : "shown");
        Start({"--replay", presses.string()}, 2);
        const Window window = WaitForShownWindow();
        ASSERT_NE(window, 0u) << "no window shown";
        ASSERT_TRUE(WaitUntil([&] { return TrayIconDocked(); })) << "the icon did not appear in the tray";
        if (hidden) {
            XIconifyWindow(display_, window, DefaultScreen(display_));
            XSync(display_, False);
            ASSERT_TRUE(WaitUntil([&] { return !Viewable(window) && WmState(window) == WithdrawnState; }));
        }
        {
            std::ofstream pipe(presses);
            pipe << "23000\n" << kPlayPress << "23000\n";
        }
        if (hidden) {
            std::optional<std::string> told;
            while ((told = program_->NextLine(10s)) && told->rfind("zembrix: message: ", 0) != 0) {
            }
            ASSERT_TRUE(told) << "the failure was not told";
            EXPECT_NE(told->find("count.sh"), std::string::npos) << *told;
            std::this_thread::sleep_for(1s);
            EXPECT_EQ(MessageBoxes(window), 0) << "a box was opened for a hidden window";
            EXPECT_FALSE(Viewable(window));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return MessageBoxes(window) == 1; }))
                << "no box while the window is shown";
        }
        program_.reset();
    }
}

// An Entry opens a web link on a desktop with no program for links: a box says so. While it stays
// open, the presses of another button are carried out at once (capture, recognition and dispatch
// never wait for a person), and the link pressed again joins the open box instead of opening
// another.
TEST_F(DesktopProgram, PressesWhileABoxIsOpenAreCarriedOutOnTime) {
    if (std::system("command -v openbox >/dev/null") != 0) GTEST_SKIP() << "openbox is needed";
    const Atom managerSelection = XInternAtom(display_, "WM_S0", False);
    const auto manager =
        StartOpenbox(server_.name(), [&] { return XGetSelectionOwner(display_, managerSelection) != 0; });
    ASSERT_TRUE(manager) << "openbox did not start";
    const std::vector<uint32_t> webSamples = {9000, 4500, 560, 560, 560, 1690};
    // Each press ends with the silence after it, as a receiver records it: presses are told apart
    // on the signal's own clock.
    const std::string webPress = "23000\n9080 4470 565 555 570 1700\n300000\n";
    const std::string playPress = std::string("23000\n") + kPlayPress + "300000\n";
    model::KeyDatabase db;
    model::RecordingMessageSink sink;
    model::LoadKeyDatabase(dir_.string(), db, sink);
    db.AppendKey("Web", webSamples);
    db.EditSlot(0, 1, [&](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.groupName = "Media";
        slot.keyName = "Web";
        slot.entryName = "Site";
        slot.actionKind = model::kLaunchApplication;
        slot.applicationPath = "https://example.com/";
    });
    ASSERT_TRUE(model::SaveKeyDatabase(DataFile(model::kKeyDatabaseFileName),
                                       DataFile(model::kRemoteDefinitionFileName), db, sink));
    // The program runs with a PATH of nothing, so that no opener for links is found; the counting
    // script needs none.
    std::ofstream(dir_ / "count.sh") << "#!/bin/sh\necho run >> '" << (dir_ / "launched").string() << "'\n";
    WriteSettings(100, false);
    const fs::path presses = dir_ / "presses";
    ASSERT_EQ(::mkfifo(presses.c_str(), 0600), 0);
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "env", "PATH=" + (dir_ / "no-programs").string(), "DISPLAY=" + server_.name(), "QT_QPA_PLATFORM=xcb",
        ZEMBRIX_PROGRAM, "--dir", dir_.string(), "--replay", presses.string()});
    ASSERT_TRUE(program_->started());
    int feed = -1;
    ASSERT_TRUE(WaitUntil([&] {
        return (feed = ::open(presses.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
    })) << "the program never opened its replay pipe";
    const Window window = WaitForShownWindow();
    ASSERT_NE(window, 0u) << "no window shown";
    const auto feedPress = [&](const std::string& press) {
        ASSERT_EQ(::write(feed, press.data(), press.size()), static_cast<ssize_t>(press.size()));
    };

    feedPress(webPress);
    ASSERT_TRUE(WaitUntil([&] { return MessageBoxes(window) == 1; })) << "no box for the link";
    for (size_t press = 1; press <= 3; ++press) {
        feedPress(playPress);
        EXPECT_TRUE(WaitUntil([&] { return Launches().size() == press; }, 5s))
            << "press " << press << " waited for the box: launched " << Launches().size();
        std::this_thread::sleep_for(200ms);  // past the repeat delay
    }
    feedPress(webPress);
    feedPress(webPress);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(MessageBoxes(window), 1) << "one box, not one per press";
    EXPECT_EQ(Launches().size(), 3u);
    ::close(feed);
}

// A first start (no settings yet) on a machine without COM1: the receiver line and stderr say so, no
// box stands in the way.
TEST_F(DesktopProgram, AFirstStartWithoutItsDefaultPortOpensNoBox) {
    const int fd = ::open("/dev/ttyS0", O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << "this machine has a COM1";
    }
    Start({}, 2);
    const Window window = WaitForShownWindow();
    ASSERT_NE(window, 0u) << "no window shown";
    std::optional<std::string> told;
    while ((told = program_->NextLine(10s)) && told->rfind("zembrix: Unable to open port COM1", 0) != 0) {
    }
    ASSERT_TRUE(told) << "the missing port was not told";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(MessageBoxes(window), 0);
}

// Deletes the learned button on the Keys page (the delete is confirmed by the first reply), then
// closes the window: the save question gets the second reply.
TEST_F(DesktopProgram, ClosingWithChangesSavesOnlyWhenAskedTo) {
    struct Case {
        const char* replies;
        bool saved;
    };
    for (const Case& c : {Case{"yes,no", false}, Case{"yes,yes", true}}) {
        SCOPED_TRACE(c.replies);
        const std::string keysBefore = ReadFile(DataFile(model::kRemoteDefinitionFileName));
        const std::string entriesBefore = ReadFile(DataFile(model::kKeyDatabaseFileName));
        WriteSettings(0, false);
        Start({"--print-messages", "--answer", c.replies}, 2);
        const Window window = WaitForShownWindow();
        ASSERT_NE(window, 0u) << "no window shown";
        DeleteFirstKeyAndClose(window);
        const std::string output = OutputUntilEnd();
        EXPECT_NE(output.find("Deleting key \"Play\""), std::string::npos) << output;
        EXPECT_NE(output.find("Do you want to save changes"), std::string::npos) << output;

        model::KeyDatabase db;
        model::RecordingMessageSink sink;
        model::LoadKeyDatabase(dir_.string(), db, sink);
        if (c.saved) {
            EXPECT_EQ(db.keyCount(), 0);
            EXPECT_EQ(db.groupNames().size(), 0u) << "the group of the key's only entry stays";
        } else {
            EXPECT_EQ(ReadFile(DataFile(model::kRemoteDefinitionFileName)), keysBefore);
            EXPECT_EQ(ReadFile(DataFile(model::kKeyDatabaseFileName)), entriesBefore);
        }
        program_.reset();
    }
}

// A data file that is there but cannot be read is reported at the start and never replaced by a
// save: the user may still get its contents back. A write-protected one is never replaced either.
// The window stays open when its save at closing is refused, so the edits are not lost with it;
// closing again without saving ends it.
TEST_F(DesktopProgram, AFileThatMayNotBeReplacedIsKeptAndTheWindowStays) {
    const std::string entries = DataFile(model::kKeyDatabaseFileName);
    const std::string keysFile = DataFile(model::kRemoteDefinitionFileName);
    struct Case {
        const char* what;
        std::function<void()> protect;
        std::string refusal;
    };
    const Case cases[] = {
        {"unreadable Zembrix.bin",
         [&] {
             fs::remove(entries);
             fs::create_directory(entries);
             std::ofstream(fs::path(entries) / "kept") << "kept\n";
         },
         "Not saved: " + entries + " could not be read (Is a directory), so it is left as it is"},
        {"write-protected Remote.dat", [&] { fs::permissions(keysFile, fs::perms::owner_read); },
         "Unable to write " + keysFile + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.protect();
        const std::string keys = ReadFile(keysFile);
        WriteSettings(0, false);
        Start({"--print-messages", "--answer", "yes,yes,no"}, 2);
        const Window window = WaitForShownWindow();
        ASSERT_NE(window, 0u) << "no window shown";
        DeleteFirstKeyAndClose(window);
        std::string output;
        while (output.find(c.refusal) == std::string::npos) {
            const std::optional<std::string> line = program_->NextLine(20s);
            if (!line) break;
            output += *line + "\n";
        }
        ASSERT_NE(output.find(c.refusal), std::string::npos) << output;
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(Viewable(window)) << "the window closed over its unsaved edits";
        RequestClose(window);  // answered "no": ends without saving
        output += OutputUntilEnd();
        EXPECT_TRUE(WaitUntil([&] { return MainWindow() == 0; })) << output;
        if (fs::is_directory(entries)) {
            EXPECT_EQ(ReadFile(fs::path(entries) / "kept"), "kept\n");
        }
        // Nor is its partner written: the two must stay a matching pair.
        EXPECT_EQ(ReadFile(keysFile), keys);
        program_.reset();
        fs::permissions(keysFile, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Ctrl+Alt+Page Down as the Settings page saves it ("Page Down" with its blank, which the reader
// drops) still switches the group after a restart, on the stock keymap, and no box about hot keys
// holds up the start.
TEST_F(DesktopProgram, SavedPageDownHotKeySwitchesTheGroupAfterARestart) {
    ASSERT_EQ(std::system(("setxkbmap -display " + server_.name() + " -layout us").c_str()), 0);
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is needed";
    const fs::path other = dir_ / "other.sh";
    std::ofstream(other) << "#!/bin/sh\necho other >> \"$(dirname \"$0\")/other\"\n";
    fs::permissions(other, fs::perms::owner_all);
    model::KeyDatabase db;
    model::RecordingMessageSink sink;
    model::LoadKeyDatabase(dir_.string(), db, sink);
    db.AddGroup("Lights");
    db.EditSlot(1, 0, [&](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.groupName = "Lights";
        slot.keyName = "Play";
        slot.entryName = "Other";
        slot.actionKind = model::kLaunchApplication;
        slot.applicationPath = other.string();
    });
    ASSERT_TRUE(model::SaveKeyDatabase(DataFile(model::kKeyDatabaseFileName),
                                       DataFile(model::kRemoteDefinitionFileName), db, sink));
    WriteSettings(0, false, "Ctrl+Alt+Page Down");
    const fs::path presses = dir_ / "presses";
    ASSERT_EQ(::mkfifo(presses.c_str(), 0600), 0);
    Start({"--print-messages", "--replay", presses.string()}, 2);
    // Opened without blocking, so a program that never reads cannot hang the test.
    int feed = -1;
    ASSERT_TRUE(WaitUntil([&] {
        return (feed = ::open(presses.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
    })) << "the program never opened its replay pipe";
    const Window window = WaitForShownWindow();
    ASSERT_NE(window, 0u) << "no window shown";
    // The hot keys are taken once the window has been drawn.
    ASSERT_TRUE(WaitUntil([&] { return GrabTakenByAnother(display_, XK_Next, ControlMask | Mod1Mask); }))
        << "Ctrl+Alt+Page Down was never grabbed";

    ASSERT_EQ(std::system(("DISPLAY=" + server_.name() + " xdotool key ctrl+alt+Next").c_str()), 0);
    std::this_thread::sleep_for(500ms);
    const std::string press = std::string("23000\n") + kPlayPress + "23000\n";
    ASSERT_EQ(::write(feed, press.data(), press.size()), static_cast<ssize_t>(press.size()));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "other"); })) << "the group did not switch";
    EXPECT_TRUE(Launches().empty());
    ::close(feed);
    program_->Stop();
    const std::string output = OutputUntilEnd(2s);
    EXPECT_EQ(output.find("zembrix: message:"), std::string::npos) << output;
}

// The Settings page's tab, its "Allow To Enter System Key" box and its Save button.
constexpr int kSettingsTabX = 501, kSettingsTabY = 57;
constexpr int kAllowSystemKeyX = 80, kAllowSystemKeyY = 290;
constexpr int kSaveSettingsX = 310, kSaveSettingsY = 403;

// Ticking "Allow To Enter System Key" holds Shift down so that the next combination recorded is a
// system one; minimising the window lets go of it and unticks the box, so that no Shift stays
// stuck on the desktop while the window is away.
TEST_F(DesktopProgram, MinimisingReleasesTheSystemKeyMode) {
    if (std::system("command -v openbox >/dev/null") != 0) GTEST_SKIP() << "openbox is needed";
    const Atom managerSelection = XInternAtom(display_, "WM_S0", False);
    const auto manager =
        StartOpenbox(server_.name(), [&] { return XGetSelectionOwner(display_, managerSelection) != 0; });
    ASSERT_TRUE(manager) << "openbox did not start";
    struct Case {
        bool minimise;
        const char* saved;
    };
    for (const Case& c :
         {Case{false, "ALLOW_TO_ENTER_SYSTEM_KEY = YES"}, Case{true, "ALLOW_TO_ENTER_SYSTEM_KEY = NO"}}) {
        SCOPED_TRACE(c.minimise ? "minimised" : "stays shown");
        WriteSettings(0, false);
        Start({"--print-messages"});
        Window window = 0;
        ASSERT_TRUE(WaitUntil([&] {
            window = MainWindow();
            return window != 0 && WmState(window) == NormalState;
        })) << "no window shown";
        // Read by now; gone, so that only the Save below can write the line looked for.
        fs::remove(dir_ / "Zembrix.ini");
        ASSERT_TRUE(OpenPage(window, kSettingsTabX, kSettingsTabY)) << "the Settings page did not open";
        ClickAt(window, kAllowSystemKeyX, kAllowSystemKeyY);
        ASSERT_TRUE(WaitUntil([&] { return ShiftDown(); })) << "ticking the box did not hold Shift";
        if (c.minimise) {
            XIconifyWindow(display_, window, DefaultScreen(display_));
            XSync(display_, False);
            EXPECT_TRUE(WaitUntil([&] { return !ShiftDown(); })) << "Shift still held after minimising";
            XMapRaised(display_, window);
            XSync(display_, False);
            ASSERT_TRUE(WaitUntil([&] { return WmState(window) == NormalState; }));
        }
        ClickAt(window, kSaveSettingsX, kSaveSettingsY);
        EXPECT_TRUE(WaitUntil([&] {
            return ReadFile(dir_ / "Zembrix.ini").find(c.saved) != std::string::npos;
        })) << ReadFile(dir_ / "Zembrix.ini");
        EXPECT_EQ(ShiftDown(), !c.minimise);
        program_.reset();
        // A Shift left held by the ended program must not leak into the next case.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, CurrentTime);
        XSync(display_, False);
    }
}

}  // namespace
}  // namespace zembrix::e2e
#endif
