// A recognised button doing its whole job on a real X server: a replayed capture goes through
// recognition into dispatch with the XTest injector, the X11 window lookup and the real launcher;
// only the parallel port is a stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "actions/dispatcher.h"
#include "app/support/thread_window_timers.h"
#include "capture/capture_engine.h"
#include "capture/capture_state.h"
#include "capture/debug_log.h"
#include "e2e_process.h"
#include "platform/x11_connection.h"
#include "platform/x11_window_system.h"

// Last: Xlib's macros (None, Bool, ...) would break the test framework's headers.
#include <X11/Xlib.h>

namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The learned button and a capture of one press of it, with a noise duration in front.
const std::vector<uint32_t> kPlaySamples = {9000, 4500, 560, 1690, 560, 560};
constexpr const char* kPlayPress = "23000 9100 4480 570 1700 550 565\n";

class PanelRecorder : public actions::StatusPanel {
  public:
    void ShowRecognition(const actions::StatusTexts& texts) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(texts);
    }
    void SetStatusColour(uint32_t) override {}
    std::vector<actions::StatusTexts> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    std::mutex mutex_;
    std::vector<actions::StatusTexts> shown_;
};

class BytePort : public actions::PortBackend {
  public:
    explicit BytePort(std::atomic<int>& written) : written_(written) {}
    void PortOut(uint8_t data) override { written_ = data; }
    uint8_t PortIn() override { return static_cast<uint8_t>(written_.load()); }

  private:
    std::atomic<int>& written_;
};

class Probe {
  public:
    Probe(const std::string& display, const std::string& className, const std::string& title, int x, int y)
        : process_({ZEMBRIX_PROBE_WINDOW, display, className, title, std::to_string(x), std::to_string(y)}) {
        auto ready = process_.NextLine();
        if (ready && ready->rfind("ready ", 0) == 0) id_ = std::stoul(ready->substr(6));
    }
    unsigned long id() const { return id_; }
    // Lines until `count` have come or nothing more arrives.
    std::vector<std::string> Lines(size_t count, std::chrono::milliseconds timeout = 5s) {
        std::vector<std::string> lines;
        while (lines.size() < count) {
            auto line = process_.NextLine(timeout);
            if (!line) break;
            lines.push_back(*line);
        }
        return lines;
    }

  private:
    ChildProcess process_;
    unsigned long id_ = 0;
};

class DispatchEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        display_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(display_, nullptr);
        char pattern[] = "/tmp/zembrix-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        database_.AppendKey("Play", kPlaySamples);
        database_.AddGroup("Media");
        port_.SetAccessEnabled(true);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void StoreEntry(const std::function<void(model::EntrySlot&)>& edit) {
        database_.EditSlot(0, 0, [&](model::EntrySlot& slot) {
            slot.groupName = "Media";
            slot.keyName = "Play";
            edit(slot);
        });
    }

    // One press of the learned button, replayed through capture and recognition.
    void PressPlay() {
        fs::path capture = dir_ / "press.txt";
        std::ofstream(capture) << kPlayPress;
        capture::CaptureState state;
        capture::DebugLog debugLog;
        app::ThreadWindowTimers timers(state.blink);
        capture::CaptureEngine engine(state, database_, active_, debugLog, messages_, timers, dispatcher_);
        timers.SetRepeatDelayHandler([&engine] { engine.OnRepeatDelayElapsed(); });
        ASSERT_TRUE(engine.StartReplay(capture.string(), false));
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!engine.ReplayDrained() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        engine.StopCapture();
        engine.Join();
        timers.Stop();
    }

    Window TopmostChild() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        Window top = count ? children[count - 1] : 0;
        if (children) XFree(children);
        return top;
    }

    Probe StartProbe(const std::string& className, const std::string& title, int x, int y) {
        return Probe(server_.name(), className, title, x, y);
    }

    PrivateXServer server_;
    Display* display_ = nullptr;
    fs::path dir_;
    model::KeyDatabase database_;
    model::ActiveValues active_;
    model::RecordingMessageSink messages_;
    PanelRecorder panel_;
    std::atomic<int> portByte_{-1};
    platform::X11Connection connection_{server_.name().c_str()};
    actions::XTestKeystrokeInjector injector_{connection_};
    platform::X11WindowSystem windows_{connection_};
    platform::DesktopLauncher launcher_;
    actions::ParallelPort port_{[this] { return std::make_unique<BytePort>(portByte_); }, messages_};
    actions::Dispatcher dispatcher_{database_, panel_, messages_, injector_, windows_, launcher_, port_};
};

TEST_F(DispatchEndToEnd, TargetWindowComesToTheFrontAndGetsTheKeys) {
    // Away from the pointer in the middle of the screen: keys reach a probe only through the focus.
    Probe target = StartProbe("ZembrixProbeB", "Überblick – B", 0, 0);
    Probe other = StartProbe("ZembrixProbeA", "Probe A", 40, 40);  // mapped later, so on top
    ASSERT_NE(target.id(), 0u);
    ASSERT_NE(other.id(), 0u);
    ASSERT_EQ(TopmostChild(), other.id());
    StoreEntry([](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.entryName = "Copy";
        slot.actionKind = model::kTargetWindow;
        slot.matchByClass = 1;
        slot.matchByTitle = 1;
        slot.windowClass = "zembrixprobeb";
        slot.windowTitle = "ÜBERBLICK – b";
        slot.commandText = "Ctrl + C";
        slot.keyCodes = {17, 67, 0, 0, 0};
    });

    PressPlay();

    EXPECT_THAT(target.Lines(5),
                ElementsAre("focus", "press Control_L", "press c", "release Control_L", "release c"));
    EXPECT_EQ(TopmostChild(), target.id());
    EXPECT_THAT(other.Lines(1, 200ms), IsEmpty());
    EXPECT_THAT(messages_.texts(), IsEmpty());
    EXPECT_THAT(panel_.shown(), ElementsAre(actions::StatusTexts{"Copy", "Play", "Media", "Ctrl + C", "",
                                                                 "ÜBERBLICK – b + zembrixprobeb"}));
}

TEST_F(DispatchEndToEnd, TopWindowEntryTypesIntoTheFocusedWindow) {
    Probe focused = StartProbe("ZembrixProbeA", "Probe A", 0, 0);
    ASSERT_NE(focused.id(), 0u);
    XSetInputFocus(display_, focused.id(), RevertToParent, CurrentTime);
    XSync(display_, False);
    ASSERT_THAT(focused.Lines(1), ElementsAre("focus"));
    StoreEntry([](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.actionKind = model::kTopWindow;
        slot.keyCodes = {0x10, 0x74, 0xFF, 0, 0};  // Shift, F5 and a code without a key
    });

    PressPlay();

    EXPECT_THAT(focused.Lines(4), ElementsAre("press Shift_L", "press F5", "release Shift_L", "release F5"));
    EXPECT_THAT(focused.Lines(1, 200ms), IsEmpty());
}

TEST_F(DispatchEndToEnd, MissingWindowIsReportedAndNothingIsTyped) {
    Probe bystander = StartProbe("ZembrixProbeA", "Probe A", 0, 0);
    ASSERT_NE(bystander.id(), 0u);
    XSetInputFocus(display_, bystander.id(), RevertToParent, CurrentTime);
    XSync(display_, False);
    bystander.Lines(1);  // its focus line
    StoreEntry([](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.actionKind = model::kTargetWindow;
        slot.matchByClass = 1;
        slot.windowClass = "NoSuchClass";
        slot.windowTitle = "Probe A";
        slot.keyCodes = {65, 0, 0, 0, 0};
    });

    PressPlay();

    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].text,
              "Cannot find target-window with Class = NoSuchClass, and Title = Probe A");
    EXPECT_EQ(messages_.messages()[0].icon, model::MessageIcon::kError);
    EXPECT_THAT(bystander.Lines(1, 300ms), IsEmpty());
    EXPECT_EQ(panel_.shown().size(), 1u);
}

TEST_F(DispatchEndToEnd, LaunchStartsTheScriptAndTheByteReachesThePort) {
    fs::path script = dir_ / "write marker; $(true).sh";
    std::ofstream(script) << "#!/bin/sh\necho launched > \"$(dirname \"$0\")/marker\"\n";
    fs::permissions(script, fs::perms::owner_all);
    StoreEntry([&](model::EntrySlot& slot) {
        slot.entryInUse = 1;
        slot.actionKind = model::kLaunchApplication;
        slot.applicationPath = script.string();
        slot.portAssigned = 1;
        slot.portData = 0x5A;
    });

    PressPlay();

    for (int i = 0; i < 500 && !fs::exists(dir_ / "marker"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(dir_ / "marker"));
    EXPECT_EQ(portByte_, 0x5A);
    ASSERT_EQ(panel_.shown().size(), 1u);
    EXPECT_EQ(panel_.shown()[0].portData, "0x5A");
    EXPECT_EQ(panel_.shown()[0].window, "Launch");
    EXPECT_THAT(messages_.texts(), IsEmpty());
}

// A private X server that goes away under a live connection: no crash, the next sends just fail.
TEST(X11Connection, ServerThatGoesAwayEndsSendingQuietly) {
    PrivateXServer server;
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb";
    platform::X11Connection connection(server.name().c_str());
    actions::XTestKeystrokeInjector injector(connection);
    platform::X11WindowSystem windows(connection);
    EXPECT_TRUE(connection.With([](Display*) {}));
    injector.SendKey(0x41, true);
    injector.SendKey(0x41, false);

    server.Stop();

    injector.SendKey(0x41, true);
    EXPECT_TRUE(windows.TopLevelWindows().empty());
    windows.SetForegroundWindow(1);
    EXPECT_TRUE(connection.lost());
    EXPECT_FALSE(connection.With([](Display*) {}));
}

TEST(X11Connection, NoDisplayMeansNothingIsSent) {
    platform::X11Connection connection(":no-such-display");
    actions::XTestKeystrokeInjector injector(connection);
    injector.SendKey(0x41, true);
    EXPECT_FALSE(connection.With([](Display*) {}));
}

}  // namespace
}  // namespace zembrix::e2e
