// The assembled desktop program, started as a user starts it, on an X server of its own with a
// folder of its files: checked through what it does (files written, windows shown).
#include <gtest/gtest.h>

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
class DesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        display_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(display_, nullptr);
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

    void WriteSettings(int repeatDelayMs, bool minimizeToTray) {
        std::ofstream(dir_ / "Zembrix.ini", std::ios::binary)
            << "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\nERROR_TOLERANCE  = 35\r\n"
               "PARALLEL_PORT_ADDRESS   = 0x378\r\nREPEAT_DELAY   = "
            << repeatDelayMs << "\r\nALLOW_TO_ENTER_SYSTEM_KEY = NO \r\nMINIMIZE_TO_SYSTEM_TRAY = "
            << (minimizeToTray ? "YES" : "NO")
            << " \r\n"
               // Hot keys the stock keymap leaves alone, so no console-switch notice stands over the window.
               "NEXT_GROUP_HOT_KEY = Ctrl+Alt+N\r\nPREVIOUS_GROUP_HOT_KEY = Ctrl+Alt+P\r\n";
    }

    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {
            "env",        "DISPLAY=" + server_.name(), "QT_QPA_PLATFORM=xcb", ZEMBRIX_PROGRAM, "--dir",
            dir_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        program_ = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(program_->started());
    }

    std::vector<std::string> Launches() {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(dir_ / "launched"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // Every window of the server, depth first.
    std::vector<Window> AllWindows() {
        std::vector<Window> all;
        std::vector<Window> pending{DefaultRootWindow(display_)};
        while (!pending.empty()) {
            Window window = pending.back();
            pending.pop_back();
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, window, &root, &parent, &children, &count)) continue;
            for (unsigned int i = 0; i < count; ++i) {
                all.push_back(children[i]);
                pending.push_back(children[i]);
            }
            if (children != nullptr) XFree(children);
        }
        return all;
    }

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

TEST_F(DesktopProgram, MinimiseGoesIntoATrayThatStartedLater) {
    if (std::system("command -v openbox >/dev/null && command -v trayer >/dev/null") != 0)
        GTEST_SKIP() << "openbox and trayer are needed";
    ChildProcess manager(OpenboxCommand(server_.name()));
    const Atom managerSelection = XInternAtom(display_, "WM_S0", False);
    ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(display_, managerSelection) != 0; }));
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

}  // namespace
}  // namespace zembrix::e2e
#endif
