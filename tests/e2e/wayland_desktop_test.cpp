// The desktop program and the native window lookup on a real Wayland compositor: Sway with its
// headless back-end, started by each test on a socket of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "actions/group_follower.h"
#include "actions/target_window_finder.h"
#include "e2e_process.h"
#include "platform/wlr_focus_tracker.h"
#include "platform/wlr_toplevel_window_system.h"

namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uid_t kNobody = 65534;  // Sway will not run as root

std::string MakeTempFolder(const char* pattern) {
    std::string path = (fs::temp_directory_path() / pattern).string();
    return ::mkdtemp(path.data()) ? path : std::string();
}

bool OnPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

class HeadlessSway {
  public:
    HeadlessSway() : runtimeDir_(MakeTempFolder("zembrix-sway-XXXXXX")) {
        if (runtimeDir_.empty()) return;
        std::ofstream(runtimeDir_ + "/config") << "xwayland disable\noutput HEADLESS-1 resolution 1024x768\n";
        Start();
    }
    // The compositor ends and a new one starts in the same place, as after a crash and a restart.
    void Restart() {
        process_.reset();
        socket_.clear();
        Start();
    }
    ~HeadlessSway() {
        process_.reset();
        std::error_code ignored;
        if (!runtimeDir_.empty()) fs::remove_all(runtimeDir_, ignored);
    }
    // Empty when the compositor did not start.
    const std::string& socket() const { return socket_; }

  private:
    void Start() {
        std::vector<std::string> argv = {"env",
                                         "-i",
                                         "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                         "HOME=" + runtimeDir_,
                                         "XDG_RUNTIME_DIR=" + runtimeDir_,
                                         "WLR_BACKENDS=headless",
                                         "WLR_LIBINPUT_NO_DEVICES=1",
                                         "WLR_RENDERER=pixman"};
        if (::geteuid() == 0) {
            ::chown(runtimeDir_.c_str(), kNobody, kNobody);
            ::chown((runtimeDir_ + "/config").c_str(), kNobody, kNobody);
            for (const char* arg : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
                argv.push_back(arg);
        }
        for (const char* arg : {"sway", "-c"}) argv.push_back(arg);
        argv.push_back(runtimeDir_ + "/config");
        process_ = std::make_unique<ChildProcess>(argv, 2);
        // The compositor is up once its socket is there.
        for (int tries = 0; tries < 100 && socket_.empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const auto& entry : fs::directory_iterator(runtimeDir_)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    socket_ = entry.path();
            }
        }
    }

    std::string runtimeDir_;
    std::unique_ptr<ChildProcess> process_;
    std::string socket_;
};

class WaylandDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("sway")) GTEST_SKIP() << "sway is not installed (make deps installs it)";
        sway_ = std::make_unique<HeadlessSway>();
        ASSERT_FALSE(sway_->socket().empty()) << "the headless compositor did not start";
        clientRuntime_ = MakeTempFolder("zembrix-client-XXXXXX");
        workDir_ = MakeTempFolder("zembrix-dir-XXXXXX");
    }
    void TearDown() override {
        std::error_code ignored;
        for (const std::string& dir : {clientRuntime_, workDir_}) {
            if (!dir.empty()) fs::remove_all(dir, ignored);
        }
    }

    // A Wayland client of the test's compositor: no X display, no session bus.
    // Without `qtPlatform` the program chooses the platform itself, as on a desktop where nobody set it.
    std::unique_ptr<ChildProcess> StartClient(std::vector<std::string> command, int outputFd,
                                              const std::string& qtPlatform = "wayland") {
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "DBUS_SESSION_BUS_ADDRESS",
                                         "-u",
                                         "QT_QPA_PLATFORM",
                                         "XDG_RUNTIME_DIR=" + clientRuntime_,
                                         "WAYLAND_DISPLAY=" + sway_->socket(),
                                         "XDG_SESSION_TYPE=wayland"};
        if (!qtPlatform.empty()) argv.push_back("QT_QPA_PLATFORM=" + qtPlatform);
        argv.insert(argv.end(), command.begin(), command.end());
        return std::make_unique<ChildProcess>(argv, outputFd);
    }

    std::optional<platform::WindowId> WaitForWindow(platform::WindowSystem& windows, const std::string& appId,
                                                    const std::string& title) {
        for (int tries = 0; tries < 100; ++tries) {
            if (auto id = actions::FindTargetWindow(windows, appId, title)) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

    // Skips lines until one holding `text`; false when none came.
    static bool WaitForLine(ChildProcess& process, const std::string& text) {
        while (auto line = process.NextLine(std::chrono::seconds(10))) {
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<HeadlessSway> sway_;
    std::string clientRuntime_;
    std::string workDir_;
};

// What the desktop cannot do is said in a box at the first start in a data folder, later only in the
// status line: the hot keys, and the virtual keyboard where /dev/uinput cannot be opened.
TEST_F(WaylandDesktop, WindowStartsNativelyAndSaysOnceThatHotKeysCannotWork) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        auto zembrix = StartClient({ZEMBRIX_DESKTOP_PROGRAM, "--dir", workDir_, "--print-messages"}, 2);
        auto windows = platform::WlrToplevelWindowSystem::Connect(sway_->socket().c_str());
        ASSERT_TRUE(windows) << "the compositor offers no foreign-toplevel manager";
        ASSERT_TRUE(WaitForWindow(*windows, "zembrix", "Zembrix")) << "the Zembrix window did not appear";

        int hotKeyMessages = 0, uinputMessages = 0;
        const auto count = [&](const std::string& line) {
            if (line.find("zembrix: message: Group hot keys are not available on this desktop") == 0)
                ++hotKeyMessages;
            if (line.find("zembrix: message: Cannot open /dev/uinput") == 0) ++uinputMessages;
        };
        // The first start says it after its first paint, which on a busy machine may come after the
        // window is listed: it is waited for before the program is closed.
        while (start == 0 && hotKeyMessages == 0) {
            const auto line = zembrix->NextLine(std::chrono::seconds(20));
            if (!line) break;
            count(*line);
        }
        zembrix->Stop();
        while (auto line = zembrix->NextLine(std::chrono::seconds(2))) count(*line);
        EXPECT_EQ(hotKeyMessages, start == 0 ? 1 : 0);
        EXPECT_LE(uinputMessages, start == 0 ? 1 : 0);
    }
    EXPECT_TRUE(fs::exists(fs::path(workDir_) / "ShownNotices.txt"));
}

// Where only Wayland is there (no X server, nothing told to Qt), the window starts natively instead of
// refusing; where no compositor answers either, the program says so itself and ends with status 1
// instead of Qt's abort.
TEST_F(WaylandDesktop, WindowStartsNativelyWhenOnlyWaylandIsThereAndEndsCleanlyWithoutIt) {
    auto zembrix = StartClient({ZEMBRIX_DESKTOP_PROGRAM, "--dir", workDir_, "--print-messages"}, 2, "");
    auto windows = platform::WlrToplevelWindowSystem::Connect(sway_->socket().c_str());
    ASSERT_TRUE(windows) << "the compositor offers no foreign-toplevel manager";
    EXPECT_TRUE(WaitForWindow(*windows, "zembrix", "Zembrix")) << "the Zembrix window did not appear";
    zembrix->Stop();

    for (const std::string platform : {"wayland", ""}) {
        SCOPED_TRACE(platform.empty() ? "no platform chosen" : "QT_QPA_PLATFORM=" + platform);
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "QT_QPA_PLATFORM",
                                         "XDG_RUNTIME_DIR=" + clientRuntime_,
                                         "WAYLAND_DISPLAY=wayland-none"};
        if (!platform.empty()) argv.push_back("QT_QPA_PLATFORM=" + platform);
        argv.push_back("sh");
        argv.push_back("-c");
        argv.push_back("\"$0\" --dir \"$1\"; echo \"exit $?\" >&2");
        argv.push_back(ZEMBRIX_DESKTOP_PROGRAM);
        argv.push_back(workDir_);
        ChildProcess lonely(argv, 2);
        // The message and then the exit status, both on stderr.
        std::string output;
        while (auto line = lonely.NextLine(std::chrono::seconds(10))) output += *line + "\n";
        EXPECT_THAT(output,
                    HasSubstr("No display: neither an X server nor a Wayland compositor answers here"));
        EXPECT_THAT(output, HasSubstr("exit 1\n"));
    }
}

TEST_F(WaylandDesktop, LookupFindsANativeWindowByTitleAndAppIdAndActivatesIt) {
    auto first = StartClient({ZEMBRIX_WAYLAND_PROBE_WINDOW, "Film One", "org.example.first"}, 1);
    ASSERT_TRUE(WaitForLine(*first, "focus in"));
    auto second = StartClient({ZEMBRIX_WAYLAND_PROBE_WINDOW, "Film Two", "org.example.second"}, 1);
    ASSERT_TRUE(WaitForLine(*second, "focus in"));  // the newest window took the focus
    // Seen by the first one too before it is activated again: a slow client that took in both
    // changes at once would see no change at all.
    ASSERT_TRUE(WaitForLine(*first, "focus out"));

    auto windows = platform::WlrToplevelWindowSystem::Connect(sway_->socket().c_str());
    ASSERT_TRUE(windows);
    // Compared whole and without regard to case, as for X11 windows.
    std::optional<platform::WindowId> film = WaitForWindow(*windows, "ORG.EXAMPLE.FIRST", "film one");
    ASSERT_TRUE(film);
    EXPECT_FALSE(
        actions::FindTargetWindow(*windows, std::string("org.example.first"), std::string("Film Two")));
    EXPECT_FALSE(actions::FindTargetWindow(*windows, std::string("org.example"), std::nullopt));

    windows->SetForegroundWindow(*film);
    EXPECT_TRUE(WaitForLine(*first, "focus in")) << "the first window did not get the focus back";

    // A closed window leaves the list.
    first->Stop();
    bool gone = false;
    for (int tries = 0; tries < 50 && !gone; ++tries) {
        gone = !actions::FindTargetWindow(*windows, std::string("org.example.first"), std::nullopt);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone);
}

TEST_F(WaylandDesktop, TheGroupInForceFollowsTheActivatedNativeWindow) {
    auto first = StartClient({ZEMBRIX_WAYLAND_PROBE_WINDOW, "Film One", "org.example.player"}, 1);
    ASSERT_TRUE(WaitForLine(*first, "focus in"));

    model::KeyDatabase db;
    db.AddGroup("Desk");
    db.AddGroup("Video");
    model::GroupWindowRules rules;
    rules.Set({"Video", "org.example.player", ""});
    actions::GroupFollower follower(db);
    follower.SetRules(rules);
    auto told = [&](const std::string& text) {
        for (int tries = 0; tries < 100; ++tries) {
            if (actions::DescribeGroupInForce(follower.Current()) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    auto tracker = platform::WlrFocusTracker::Connect(sway_->socket().c_str());
    ASSERT_TRUE(tracker) << "the compositor offers no foreign-toplevel manager";
    ASSERT_TRUE(
        tracker->Start([&](const platform::FocusedWindow& window) { follower.OnFocusChanged(window); }));
    // The window in front when the tracker starts.
    EXPECT_TRUE(told("Group Video, for org.example.player"));

    auto second = StartClient({ZEMBRIX_WAYLAND_PROBE_WINDOW, "Notes", "org.example.editor"}, 1);
    ASSERT_TRUE(WaitForLine(*second, "focus in"));
    EXPECT_TRUE(told("Group Desk, chosen by hand"));
    EXPECT_EQ(db.groupInForce(), 0);

    auto windows = platform::WlrToplevelWindowSystem::Connect(sway_->socket().c_str());
    ASSERT_TRUE(windows);
    std::optional<platform::WindowId> film = WaitForWindow(*windows, "org.example.player", "Film One");
    ASSERT_TRUE(film);
    windows->SetForegroundWindow(*film);
    EXPECT_TRUE(told("Group Video, for org.example.player"));
    EXPECT_EQ(db.groupInForce(), 1);

    // The window in front closes: the focus goes to the other one.
    first->Stop();
    EXPECT_TRUE(told("Group Desk, chosen by hand"));
    tracker->Stop();
    EXPECT_EQ(follower.focusedWindow().className, "org.example.editor");
}

// The compositor goes away and comes back: the window list reconnects at the next lookup, and a
// window of the new connection has an id of its own (an id from before names nothing).
TEST_F(WaylandDesktop, LookupReconnectsWhenTheCompositorComesBack) {
    const std::string socket = sway_->socket();
    auto windows = platform::WlrToplevelWindowSystem::Connect(socket.c_str());
    ASSERT_TRUE(windows);
    auto before = StartClient({ZEMBRIX_WAYLAND_PROBE_WINDOW, "Film One", "org.example.player"}, 1);
    std::optional<platform::WindowId> old = WaitForWindow(*windows, "org.example.player", "Film One");
    ASSERT_TRUE(old);

    before.reset();
    sway_->Restart();
    ASSERT_EQ(sway_->socket(), socket) << "the new compositor listens elsewhere";
    auto after = StartClient({ZEMBRIX_WAYLAND_PROBE_WINDOW, "Film One", "org.example.player"}, 1);
    std::optional<platform::WindowId> found = WaitForWindow(*windows, "org.example.player", "Film One");
    ASSERT_TRUE(found) << "the lookup did not reconnect";
    EXPECT_NE(*found, *old);
}

// Whether sway shows a window named `title` floating, as its tree says; nullopt while it has none.
std::optional<bool> FloatingInSway(const std::string& socket, const std::string& title) {
    std::string ipc;
    for (const auto& entry : fs::directory_iterator(fs::path(socket).parent_path())) {
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
    }
    if (ipc.empty()) return std::nullopt;
    FILE* pipe = ::popen(("swaymsg -s '" + ipc + "' -t get_tree -r").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    ::pclose(pipe);
    const nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
    std::optional<bool> found;
    std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& node, bool floating) {
        if (node.value("name", std::string()) == title && node.contains("pid")) found = floating;
        for (const auto& child : node.value("nodes", nlohmann::json::array())) walk(child, false);
        for (const auto& child : node.value("floating_nodes", nlohmann::json::array())) walk(child, true);
    };
    if (!tree.is_discarded()) walk(tree, false);
    return found;
}

// The skinned window has one size: a tiling compositor floats it instead of putting it into a tile.
TEST_F(WaylandDesktop, TheWindowFloatsInsteadOfFillingATile) {
    if (!OnPath("swaymsg")) GTEST_SKIP() << "swaymsg is needed";
    auto zembrix = StartClient({ZEMBRIX_DESKTOP_PROGRAM, "--dir", workDir_, "--print-messages"}, 2);
    std::optional<bool> floating;
    for (int tries = 0; tries < 100 && !floating; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        floating = FloatingInSway(sway_->socket(), "Zembrix");
    }
    ASSERT_TRUE(floating) << "the Zembrix window did not appear";
    EXPECT_TRUE(*floating);
}

}  // namespace
}  // namespace zembrix::e2e
