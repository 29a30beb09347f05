// Groups that follow the window in front, on a real X server with a real window manager: the
// focus is moved with xdotool while presses are replayed into the running program, and the Group
// whose Entry each press carries out follows.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "e2e_process.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"
#include "mqtt_test_broker.h"

// Last: Xlib's macros (None, Bool, ...) would break the test framework's headers.
#include <X11/Xlib.h>

#ifdef ZEMBRIX_PROGRAM
namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<uint32_t> kPlaySamples = {9000, 4500, 560, 1690, 560, 560};
// Each press ends with the silence after it, as a receiver would record it: presses are told
// apart on the signal's own clock, not by when they are written.
constexpr const char* kPlayPress = "23000 9100 4480 570 1700 550 565 300000\n";
const char* const kGroups[] = {"Desk", "Video", "Reading"};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Three Groups with an Entry each for the button Play that launches a script adding the Group's
// name to "launched"; Video follows mpv's windows, Reading a window titled "Chapter 2". Desk is
// the hand's choice.
class GroupsFollowTheFocus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        if (std::system("command -v openbox >/dev/null && command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "openbox and xdotool are needed";
        if (server_.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        manager_ = StartOpenbox(server_.name(), [&] { return ManagerReady(); });
        ASSERT_TRUE(manager_) << "openbox did not start";

        char pattern[] = "/tmp/zembrix-follow-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        model::KeyDatabase db;
        db.AppendKey("Play", kPlaySamples);
        for (int g = 0; g < 3; ++g) {
            const fs::path script = dir_ / (std::string(kGroups[g]) + ".sh");
            std::ofstream(script) << "#!/bin/sh\necho " << kGroups[g]
                                  << " >> \"$(dirname \"$0\")/launched\"\n";
            fs::permissions(script, fs::perms::owner_all);
            db.AddGroup(kGroups[g]);
            db.EditSlot(g, 0, [&](model::EntrySlot& slot) {
                slot.entryInUse = 1;
                slot.groupName = kGroups[g];
                slot.keyName = "Play";
                slot.entryName = std::string("Play in ") + kGroups[g];
                slot.actionKind = model::kLaunchApplication;
                slot.applicationPath = script.string();
            });
        }
        model::RecordingMessageSink sink;
        ASSERT_TRUE(model::SaveKeyDatabase(
            model::DataFilePath(dir_.string(), model::kKeyDatabaseFileName),
            model::DataFilePath(dir_.string(), model::kRemoteDefinitionFileName), db, sink));
        model::LoadedGroupWindowRules rules;
        rules.rules.Set({"Video", "mpv", ""});
        rules.rules.Set({"Reading", "", "Chapter 2"});
        ASSERT_TRUE(model::SaveGroupWindowRules(
            model::DataFilePath(dir_.string(), model::kGroupWindowsFileName), rules, sink));
        std::ofstream(dir_ / "Zembrix.ini", std::ios::binary)
            << "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\nERROR_TOLERANCE  = 35\r\n"
               "PARALLEL_PORT_ADDRESS   = 0x378\r\nREPEAT_DELAY   = 0\r\nALLOW_TO_ENTER_SYSTEM_KEY = NO \r\n"
               "MINIMIZE_TO_SYSTEM_TRAY = NO \r\nNEXT_GROUP_HOT_KEY = Ctrl+Alt+N\r\n"
               "PREVIOUS_GROUP_HOT_KEY = Ctrl+Alt+P\r\nKEY_SENDER = XTEST\r\n";

        pipe_ = (dir_ / "presses").string();
        ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
        // Read and write: the program's open does not wait for a writer, and the pipe never ends.
        pipeFd_ = ::open(pipe_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(pipeFd_, 0);

        film_ = StartProbe("mpv", "Big Buck Bunny", 10);
        manual_ = StartProbe("Evince", "Manual.pdf", 200);
        shell_ = StartProbe("XTerm", "shell", 400);
        ASSERT_NE(film_.second, 0u);
        ASSERT_NE(manual_.second, 0u);
        ASSERT_NE(shell_.second, 0u);
    }

    void TearDown() override {
        program_.reset();
        if (pipeFd_ >= 0) ::close(pipeFd_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    using Probe = std::pair<std::unique_ptr<ChildProcess>, unsigned long>;

    Probe StartProbe(const std::string& className, const std::string& title, int x) {
        auto probe = std::make_unique<ChildProcess>(std::vector<std::string>{
            ZEMBRIX_PROBE_WINDOW, server_.name(), className, title, std::to_string(x), "10"});
        unsigned long id = 0;
        if (auto ready = probe->NextLine(); ready && ready->rfind("ready ", 0) == 0)
            id = std::stoul(ready->substr(6));
        return {std::move(probe), id};
    }

    // The window manager announces itself on the root window once it has set up.
    bool ManagerReady() {
        Display* display = XOpenDisplay(server_.name().c_str());
        if (display == nullptr) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const bool ready =
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                               &type, &format, &count, &remaining, &data) == Success &&
            count == 1;
        if (data != nullptr) XFree(data);
        XCloseDisplay(display);
        return ready;
    }

    bool Xdotool(const std::string& arguments) {
        return std::system(
                   ("DISPLAY=" + server_.name() + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    void Focus(const Probe& probe) {
        ASSERT_TRUE(Xdotool("windowactivate --sync " + std::to_string(probe.second)));
    }

    // The program with its stderr and stdout on one pipe.
    void Start(std::vector<std::string> extra) {
        std::vector<std::string> argv = {"env",
                                         "DISPLAY=" + server_.name(),
                                         "QT_QPA_PLATFORM=xcb",
                                         "sh",
                                         "-c",
                                         "exec \"$0\" \"$@\" 2>&1",
                                         ZEMBRIX_PROGRAM,
                                         "--dir",
                                         dir_.string(),
                                         "--replay",
                                         pipe_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        program_ = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(program_->started());
    }

    // Skips output until a line holding `text`; false when none comes.
    bool WaitForLine(const std::string& text) {
        while (auto line = program_->NextLine(10s)) {
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }

    void Press() {
        ASSERT_EQ(::write(pipeFd_, kPlayPress, std::strlen(kPlayPress)), ssize_t(std::strlen(kPlayPress)));
    }

    std::vector<std::string> Launches() {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(dir_ / "launched"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // One press; the Group whose Entry it launched.
    std::string PressAndSeeGroup() {
        const size_t before = Launches().size();
        Press();
        if (!WaitUntil([&] { return Launches().size() > before; })) return "(nothing launched)";
        return Launches().back();
    }

    PrivateXServer server_;
    std::unique_ptr<ChildProcess> manager_;
    fs::path dir_;
    std::string pipe_;
    int pipeFd_ = -1;
    Probe film_, manual_, shell_;
    std::unique_ptr<ChildProcess> program_;
};

TEST_F(GroupsFollowTheFocus, HeadlessRunnerTellsAndUsesTheGroupOfTheWindowInFront) {
    Focus(shell_);
    Start({"--headless"});
    ASSERT_TRUE(WaitForLine("zembrix: Group Desk, chosen by hand"));
    EXPECT_EQ(PressAndSeeGroup(), "Desk");

    Focus(film_);
    ASSERT_TRUE(WaitForLine("zembrix: Group Video, for mpv"));
    EXPECT_EQ(PressAndSeeGroup(), "Video");

    // A window no rule names: the hand's choice again.
    Focus(manual_);
    ASSERT_TRUE(WaitForLine("zembrix: Group Desk, chosen by hand"));
    EXPECT_EQ(PressAndSeeGroup(), "Desk");

    // The same window, retitled: its new title is followed without a change of focus.
    ASSERT_TRUE(Xdotool("set_window --name 'Chapter 2' " + std::to_string(manual_.second)));
    ASSERT_TRUE(WaitForLine("zembrix: Group Reading, for Evince"));
    EXPECT_EQ(PressAndSeeGroup(), "Reading");

    Focus(film_);
    ASSERT_TRUE(WaitForLine("zembrix: Group Video, for mpv"));
    EXPECT_EQ(PressAndSeeGroup(), "Video");
}

TEST_F(GroupsFollowTheFocus, WindowUsesTheGroupOfTheWindowInFront) {
    Start({"--print-messages"});
    // The window takes the focus as it is shown: its own window names no Group.
    ASSERT_TRUE(WaitUntil([&] { return Xdotool("search --name '^Zembrix$'"); }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(PressAndSeeGroup(), "Desk");
    // The focus is told at once; the pauses only give a loaded machine its time.
    Focus(film_);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Video");
    Focus(shell_);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Desk");
    ASSERT_TRUE(Xdotool("set_window --name 'Chapter 2' " + std::to_string(shell_.second)));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Reading");
}

// One Group in force everywhere: with a window rule in force, the broker's group topic and button
// events carry that Group (not the hand's choice), and LIRC clients hear the same presses; through
// the runner and through the window.
TEST_F(GroupsFollowTheFocus, ServicesOfTheRunnerAndTheWindowCarryTheGroupInForce) {
    if (std::system("command -v irw >/dev/null") != 0) GTEST_SKIP() << "irw (Debian lirc) is needed";
    zembrix::testing::TestBroker broker(dir_.string());
    ASSERT_TRUE(broker.Start());
    const std::string socket = (dir_ / "lircd").string();
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless runner" : "window");
        const std::string node = headless ? "runner" : "window";
        zembrix::testing::TestSubscriber live(broker.port(), {"zembrix/" + node + "/#"});
        ASSERT_TRUE(live.WaitSubscribed());
        Focus(film_);
        std::vector<std::string> options = {"--mqtt", broker.url(),     "--mqtt-node",
                                            node,     "--lircd-socket", socket};
        if (headless)
            options.push_back("--headless");
        else
            options.push_back("--print-messages");
        Start(options);
        ASSERT_TRUE(live.WaitFor("zembrix/" + node + "/availability", "online", 20s));
        if (!headless) {
            // The window takes the focus as it is shown: give it back to the film.
            ASSERT_TRUE(WaitUntil([&] { return Xdotool("search --name '^Zembrix$'"); }));
            std::this_thread::sleep_for(1s);
            Focus(film_);
        }
        ASSERT_TRUE(live.WaitFor("zembrix/" + node + "/group", "Video", 10s))
            << "the group topic is not the Group in force";
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }));
        ChildProcess irw({"irw", socket});
        std::this_thread::sleep_for(300ms);  // connected

        EXPECT_EQ(PressAndSeeGroup(), "Video");
        const auto button = live.WaitFor(
            [&](const zembrix::testing::TestSubscriber::Message& m) {
                return m.topic == "zembrix/" + node + "/button" &&
                       m.payload.find("\"group\":\"Video\"") != std::string::npos;
            },
            10s);
        EXPECT_TRUE(button) << "no button event with the Group in force";
        const std::optional<std::string> line = irw.NextLine(10s);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(" Play "), std::string::npos) << *line;

        // No rule for the shell: the hand's choice is in force again, on the broker too.
        Focus(shell_);
        EXPECT_TRUE(live.WaitFor("zembrix/" + node + "/group", "Desk", 10s));
        EXPECT_EQ(PressAndSeeGroup(), "Desk");
        program_.reset();
        fs::remove(socket);  // a window ended by a signal leaves it
    }
}

}  // namespace
}  // namespace zembrix::e2e
#endif
