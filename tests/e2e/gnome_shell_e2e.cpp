// GNOME on Wayland through Zembrix's GNOME Shell extension, on a real headless GNOME Shell (one
// start for the whole suite): the Group follows the application in front, target windows are found
// by class and by title and raised, the group hot keys cycle the Groups, through the headless
// runner and through the window; and nobody but Zembrix gets an answer from the extension.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e_process.h"
#include "gnome_shell_session.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/message_sink.h"

#if defined(ZEMBRIX_PROGRAM) && defined(ZEMBRIX_GNOME_EXTENSION_BUILDS)
namespace zembrix::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kBuilds = ZEMBRIX_GNOME_EXTENSION_BUILDS;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// --- The two builds, from one source ---

// A build without its imports and its entry point (what follows the last shared line).
std::string SharedPart(const std::string& build, const std::string& entryStart) {
    std::string shared;
    for (const std::string& line : Lines(build.substr(0, build.find(entryStart)))) {
        if (line.rfind("import ", 0) == 0 || line.find("imports.") != std::string::npos) continue;
        shared += line + "\n";
    }
    return shared;
}

TEST(GnomeShellExtension, BothBuildsComeFromOneSourceAndTheModuleBuildImportsOnlyShellModules) {
    const fs::path legacy = kBuilds / "legacy" / HeadlessGnomeShell::kExtensionUuid;
    const fs::path module = kBuilds / "module" / HeadlessGnomeShell::kExtensionUuid;
    const std::string legacyText = ReadFile(legacy / "extension.js");
    const std::string moduleText = ReadFile(module / "extension.js");
    ASSERT_FALSE(legacyText.empty());
    ASSERT_FALSE(moduleText.empty());

    // Everything but the imports and the entry point is the same text.
    EXPECT_EQ(SharedPart(legacyText, "class ZembrixExtension"),
              SharedPart(moduleText, "export default class ZembrixExtension"));
    EXPECT_THAT(SharedPart(legacyText, "class ZembrixExtension"), HasSubstr("class ZembrixService"));

    // GNOME 45 and later load ES modules only: every import is GI's or the Shell's own.
    const std::regex allowed(
        R"(^import [A-Za-z*{} ,]+ from '(gi://[A-Za-z]+|resource:///org/gnome/shell/[a-z/]+\.js)';$)");
    int imports = 0;
    for (const std::string& line : Lines(moduleText)) {
        if (line.rfind("import", 0) != 0) continue;
        ++imports;
        EXPECT_TRUE(std::regex_match(line, allowed)) << line;
    }
    EXPECT_GT(imports, 0);
    EXPECT_THAT(moduleText, Not(HasSubstr("imports.")));
    EXPECT_THAT(moduleText, Not(HasSubstr("function init(")));
    EXPECT_THAT(moduleText, HasSubstr("export default class"));
    // GNOME 43 and 44 load a script: no module syntax at all.
    for (const std::string& line : Lines(legacyText)) {
        EXPECT_NE(line.rfind("import ", 0), 0u) << line;
        EXPECT_NE(line.rfind("export ", 0), 0u) << line;
    }
    EXPECT_THAT(legacyText, HasSubstr("function init("));

    // Each build names the versions it supports, under the uuid the program asks to enable.
    const std::string legacyMeta = ReadFile(legacy / "metadata.json");
    const std::string moduleMeta = ReadFile(module / "metadata.json");
    for (const std::string* meta : {&legacyMeta, &moduleMeta})
        EXPECT_THAT(*meta, HasSubstr("\"uuid\": \"zembrix@zembrix.org\""));
    EXPECT_THAT(legacyMeta, HasSubstr("\"shell-version\": [\"43\", \"44\"]"));
    EXPECT_THAT(moduleMeta, HasSubstr("\"shell-version\": [\"45\""));
}

// --- On the real Shell ---

const std::vector<uint32_t> kPlaySamples = {9000, 4500, 560, 1690, 560, 560};
const std::vector<uint32_t> kRaiseSamples = {9000, 4500, 560, 560, 560, 1690};
// Each press ends with the silence after it, as a receiver records it: presses are told apart on
// the signal's own clock.
constexpr const char* kPlayPress = "23000 9100 4480 570 1700 550 565 300000\n";
constexpr const char* kRaisePress = "23000 9100 4480 570 550 560 1700 300000\n";
const char* const kGroups[] = {"Desk", "Video", "Reading"};
constexpr unsigned kControl = 0xffe3, kAlt = 0xffe9, kN = 0x6e, kP = 0x70;

// Three windows of three applications: Video follows the first by its class, Reading the second
// by its title, the third has no rule (the hand's choice is in force there).
constexpr const char* kFilmApp = "zembrix-probe-film";
constexpr const char* kFilmTitle = "Big Buck Bunny";
constexpr const char* kBookApp = "zembrix-probe-book";
constexpr const char* kBookTitle = "Chapter 2";
constexpr const char* kShellApp = "zembrix-probe-shell";
constexpr const char* kShellTitle = "A terminal";

class OnGnomeShell : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!HeadlessGnomeShell::Missing().empty()) return;
        shell_ = new HeadlessGnomeShell(kBuilds / "legacy" / HeadlessGnomeShell::kExtensionUuid,
                                        ZEMBRIX_GNOME_TEST_DRIVER);
        if (!shell_->ready()) return;
        for (auto [app, title] : {std::pair{kFilmApp, kFilmTitle}, std::pair{kBookApp, kBookTitle},
                                  std::pair{kShellApp, kShellTitle}})
            windowsOpen_ = shell_->OpenWindow(app, title) && windowsOpen_;
    }
    static void TearDownTestSuite() {
        delete shell_;
        shell_ = nullptr;
    }

    void SetUp() override {
        if (const std::string missing = HeadlessGnomeShell::Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(shell_->ready()) << "GNOME Shell did not start:\n" << shell_->log();
        ASSERT_TRUE(windowsOpen_) << "the zenity windows did not appear: " << shell_->WindowTitles();
        MakeDataFolder();
    }

    void TearDown() override {
        program_.reset();
        if (pipeFd_ >= 0) ::close(pipeFd_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Play launches a script that writes the Group's name; Raise brings the film forward by its
    // class in Desk, and the book by its title in Video.
    void MakeDataFolder() {
        char pattern[] = "/tmp/zembrix-gnome-dir-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        model::KeyDatabase db;
        db.AppendKey("Play", kPlaySamples);
        db.AppendKey("Raise", kRaiseSamples);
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
        db.EditSlot(0, 1, [&](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.groupName = kGroups[0];
            slot.keyName = "Raise";
            slot.entryName = "The film";
            slot.actionKind = model::kTargetWindow;
            slot.windowClass = kFilmApp;
            slot.matchByClass = 1;
        });
        db.EditSlot(1, 1, [&](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.groupName = kGroups[1];
            slot.keyName = "Raise";
            slot.entryName = "The book";
            slot.actionKind = model::kTargetWindow;
            slot.windowTitle = kBookTitle;
            slot.matchByTitle = 1;
        });
        model::RecordingMessageSink sink;
        ASSERT_TRUE(model::SaveKeyDatabase(
            model::DataFilePath(dir_.string(), model::kKeyDatabaseFileName),
            model::DataFilePath(dir_.string(), model::kRemoteDefinitionFileName), db, sink));
        model::LoadedGroupWindowRules rules;
        rules.rules.Set({"Video", kFilmApp, ""});
        rules.rules.Set({"Reading", "", kBookTitle});
        ASSERT_TRUE(model::SaveGroupWindowRules(
            model::DataFilePath(dir_.string(), model::kGroupWindowsFileName), rules, sink));
        std::ofstream(dir_ / "Zembrix.ini", std::ios::binary)
            << "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\nERROR_TOLERANCE  = 35\r\n"
               "PARALLEL_PORT_ADDRESS   = 0x378\r\nREPEAT_DELAY   = 0\r\nALLOW_TO_ENTER_SYSTEM_KEY = NO \r\n"
               "MINIMIZE_TO_SYSTEM_TRAY = NO \r\nNEXT_GROUP_HOT_KEY = Ctrl+Alt+N\r\n"
               "PREVIOUS_GROUP_HOT_KEY = Ctrl+Alt+P\r\n";

        pipe_ = (dir_ / "presses").string();
        ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
        // Read and write: the program's open does not wait for a writer, and the pipe never ends.
        pipeFd_ = ::open(pipe_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(pipeFd_, 0);
    }

    // The program in the Shell's session, its stderr and stdout on one pipe.
    void Start(std::vector<std::string> extra) {
        std::vector<std::string> argv = shell_->Command();
        for (const std::string& arg : {std::string("sh"), std::string("-c"),
                                       std::string("exec \"$0\" \"$@\" 2>&1"), std::string(ZEMBRIX_PROGRAM),
                                       std::string("--dir"), dir_.string(), std::string("--replay"), pipe_})
            argv.push_back(arg);
        argv.insert(argv.end(), extra.begin(), extra.end());
        program_ = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(program_->started());
    }

    // Skips output until a line holding `text`; false when none comes.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout = 20s) {
        while (auto line = program_->NextLine(timeout)) {
            seen_ += *line + "\n";
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> Launches() { return Lines(ReadFile(dir_ / "launched")); }

    void Press(const char* press) {
        ASSERT_EQ(::write(pipeFd_, press, std::strlen(press)), ssize_t(std::strlen(press)));
    }

    // One press of Play; the Group whose Entry it launched.
    std::string PressAndSeeGroup() {
        const size_t before = Launches().size();
        Press(kPlayPress);
        if (!HeadlessGnomeShell::WaitFor([&] { return Launches().size() > before; }, 10s))
            return "(nothing launched)";
        return Launches().back();
    }

    // Asked again while the focus has not come: a window opened a moment ago may still take it.
    void Activate(const char* title) {
        const bool moved = HeadlessGnomeShell::WaitFor([&] {
            return shell_->Activate(title) &&
                   HeadlessGnomeShell::WaitFor([&] { return shell_->FocusTitle() == title; }, 1s);
        });
        ASSERT_TRUE(moved) << "the focus stayed on " << shell_->FocusTitle();
    }

    static HeadlessGnomeShell* shell_;
    static bool windowsOpen_;
    fs::path dir_;
    std::string pipe_;
    int pipeFd_ = -1;
    std::unique_ptr<ChildProcess> program_;
    std::string seen_;
};

HeadlessGnomeShell* OnGnomeShell::shell_ = nullptr;
bool OnGnomeShell::windowsOpen_ = true;

// Only the owner of Zembrix's bus name is answered: the test is another program on the bus, with
// or without a Zembrix running.
TEST_F(OnGnomeShell, CallsFromAnotherBusNameAreRefused) {
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"GetFocus", ""}, {"ListWindows", ""}, {"ActivateWindow", "1"}, {"BindHotKey", "7 '<Control>F5'"}};
    for (bool zembrixRuns : {false, true}) {
        SCOPED_TRACE(zembrixRuns ? "while Zembrix runs" : "without Zembrix");
        if (zembrixRuns) {
            Start({"--headless"});
            ASSERT_TRUE(WaitForLine("zembrix: Group ")) << seen_;
        }
        for (const auto& [method, arguments] : calls) {
            SCOPED_TRACE(method);
            const std::string reply = shell_->CallExtension(method, arguments);
            EXPECT_THAT(reply, HasSubstr("org.zembrix.Shell1.Error.AccessDenied")) << reply;
        }
    }
    // Its signals go to Zembrix alone: another program listening on the bus hears none of them,
    // while Zembrix hears each change.
    std::vector<std::string> monitor = shell_->Command();
    for (const char* arg : {"gdbus", "monitor", "--session", "--dest", "org.gnome.Shell", "--object-path",
                            "/org/zembrix/Shell"})
        monitor.push_back(arg);
    ChildProcess listener(monitor);
    ASSERT_TRUE(listener.NextLine(10s)) << "gdbus monitor did not start";
    for (const char* title : {kFilmTitle, kShellTitle}) {
        Activate(title);
        ASSERT_TRUE(WaitForLine(title == kFilmTitle ? "zembrix: Group Video" : "zembrix: Group Desk"))
            << seen_;
    }
    while (std::optional<std::string> line = listener.NextLine(1s))
        EXPECT_THAT(*line, Not(HasSubstr("org.zembrix.Shell1"))) << "another program heard the extension";

    // The extension itself is there: a call of a name it does not have is another error.
    EXPECT_THAT(shell_->CallExtension("NoSuchMethod"), Not(HasSubstr("AccessDenied")));
}

// A press of one button runs the Entry of the Group of the application in front; Raise finds its
// window by class in one Group and by title in another; the hot keys cycle the hand's choice.
TEST_F(OnGnomeShell, HeadlessRunnerFollowsTheApplicationFindsTargetsAndCyclesGroups) {
    Activate(kShellTitle);
    Start({"--headless"});
    ASSERT_TRUE(WaitForLine("zembrix: Group Desk, chosen by hand")) << seen_;
    EXPECT_EQ(PressAndSeeGroup(), "Desk");

    Activate(kFilmTitle);
    ASSERT_TRUE(WaitForLine("zembrix: Group Video, for zembrix-probe-film")) << seen_;
    EXPECT_EQ(PressAndSeeGroup(), "Video");

    Activate(kBookTitle);
    ASSERT_TRUE(WaitForLine("zembrix: Group Reading, for zembrix-probe-book")) << seen_;
    EXPECT_EQ(PressAndSeeGroup(), "Reading");

    // Raise in Desk: the film by its class, and the Group follows it.
    Activate(kShellTitle);
    ASSERT_TRUE(WaitForLine("zembrix: Group Desk, chosen by hand")) << seen_;
    Press(kRaisePress);
    EXPECT_TRUE(HeadlessGnomeShell::WaitFor([&] { return shell_->FocusTitle() == kFilmTitle; }, 10s))
        << "in front: " << shell_->FocusTitle();
    ASSERT_TRUE(WaitForLine("zembrix: Group Video, for zembrix-probe-film")) << seen_;
    // Raise in Video: the book by its title.
    Press(kRaisePress);
    EXPECT_TRUE(HeadlessGnomeShell::WaitFor([&] { return shell_->FocusTitle() == kBookTitle; }, 10s))
        << "in front: " << shell_->FocusTitle();
    ASSERT_TRUE(WaitForLine("zembrix: Group Reading, for zembrix-probe-book")) << seen_;

    // The hot keys move the hand's choice, in force where no rule is.
    Activate(kShellTitle);
    ASSERT_TRUE(WaitForLine("zembrix: Group Desk, chosen by hand")) << seen_;
    ASSERT_TRUE(shell_->PressKeys({kControl, kAlt, kN}));
    ASSERT_TRUE(WaitForLine("zembrix: Group Video, chosen by hand")) << seen_;
    EXPECT_EQ(PressAndSeeGroup(), "Video");
    ASSERT_TRUE(shell_->PressKeys({kControl, kAlt, kP}));
    ASSERT_TRUE(WaitForLine("zembrix: Group Desk, chosen by hand")) << seen_;
    ASSERT_TRUE(shell_->PressKeys({kControl, kAlt, kP}));
    ASSERT_TRUE(WaitForLine("zembrix: Group Reading, chosen by hand")) << seen_;
    EXPECT_EQ(PressAndSeeGroup(), "Reading");
    // The keys went to Zembrix, not to the window in front.
    EXPECT_EQ(shell_->FocusTitle(), kShellTitle);
}

TEST_F(OnGnomeShell, WindowFollowsTheApplicationFindsTargetsAndCyclesGroups) {
    Start({"--print-messages"});
    // The window takes the focus as it is shown: its own window names no Group.
    ASSERT_TRUE(HeadlessGnomeShell::WaitFor([&] { return shell_->FocusTitle() == "Zembrix"; }))
        << "in front: " << shell_->FocusTitle();
    // The hot keys and the focus tracker start once the window is painted.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(PressAndSeeGroup(), "Desk");
    // The focus is told at once; the pauses only give a loaded machine its time.
    Activate(kFilmTitle);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Video");
    Activate(kBookTitle);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Reading");

    Activate(kShellTitle);
    std::this_thread::sleep_for(500ms);
    Press(kRaisePress);
    EXPECT_TRUE(HeadlessGnomeShell::WaitFor([&] { return shell_->FocusTitle() == kFilmTitle; }, 10s))
        << "in front: " << shell_->FocusTitle();
    std::this_thread::sleep_for(500ms);
    Press(kRaisePress);
    EXPECT_TRUE(HeadlessGnomeShell::WaitFor([&] { return shell_->FocusTitle() == kBookTitle; }, 10s))
        << "in front: " << shell_->FocusTitle();

    Activate(kShellTitle);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(shell_->PressKeys({kControl, kAlt, kN}));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Video");
    ASSERT_TRUE(shell_->PressKeys({kControl, kAlt, kP}));
    ASSERT_TRUE(shell_->PressKeys({kControl, kAlt, kP}));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PressAndSeeGroup(), "Reading");
    EXPECT_EQ(shell_->FocusTitle(), kShellTitle);
}

// With the extension off, the window says how to turn it on (once per data folder) and the runner
// why it cannot follow the focus; `gnome-extensions enable`, which the Settings page's button runs,
// brings it back at once in a Shell that has seen it since it started.
TEST_F(OnGnomeShell, WithoutTheExtensionBothSayHowToTurnItOn) {
    const auto extensionLoaded = [] {
        return shell_->CallExtension("GetFocus").find("AccessDenied") != std::string::npos;
    };
    ASSERT_TRUE(shell_->Run(std::string("gnome-extensions disable ") + HeadlessGnomeShell::kExtensionUuid));
    ASSERT_TRUE(HeadlessGnomeShell::WaitFor([&] { return !extensionLoaded(); }));

    Start({"--headless"});
    EXPECT_TRUE(WaitForLine(
        "GNOME Shell's Zembrix extension is not on (gnome-extensions enable zembrix@zembrix.org)"))
        << seen_;
    program_.reset();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        seen_.clear();
        Start({"--print-messages"});
        // The window tells it after its first paint, right after the line that the focus is not
        // followed, or not at all.
        ASSERT_TRUE(WaitForLine("This desktop does not say which window is in front")) << seen_;
        const bool told =
            WaitForLine("zembrix: message: On GNOME on Wayland, Zembrix follows the window in front", 3s);
        EXPECT_EQ(told, start == 0) << seen_;
        program_.reset();
    }

    ASSERT_TRUE(shell_->Run(std::string("gnome-extensions enable ") + HeadlessGnomeShell::kExtensionUuid));
    // The Shell loads it when it sees the setting change; on two busy cores that once took over 30 s.
    EXPECT_TRUE(HeadlessGnomeShell::WaitFor(extensionLoaded, 90s));
}

}  // namespace
}  // namespace zembrix::e2e
#endif
