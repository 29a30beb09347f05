#include "actions/application_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "action_fakes.h"

namespace zembrix::actions {
namespace {

namespace fs = std::filesystem;
using platform::LaunchFailure;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ReasonCase {
    LaunchFailure failure;
    const char* message;  // nullptr: no message
};

TEST(LaunchApplicationPath, EachFailureGivesItsMessageWithTheQuotedPath) {
    const ReasonCase cases[] = {
        {LaunchFailure::kOutOfResources,
         "\"C:/Tools/player\" Operating system is out of memory or resources!"},
        {LaunchFailure::kFileMissing, "\"C:/Tools/player\" file not found."},
        {LaunchFailure::kFolderMissing, "\"C:/Tools/player\" path not found."},
        {LaunchFailure::kAccessDenied, "\"C:/Tools/player\" Operating system denied access to this file!"},
        {LaunchFailure::kOutOfMemory, "\"C:/Tools/player\" Not enough memory to complete the operation! "},
        {LaunchFailure::kBadFormat, "\"C:/Tools/player\" file has bad format."},
        {LaunchFailure::kSharingViolation, "\"C:/Tools/player\" sharing violation occurred."},
        {LaunchFailure::kNoApplication,
         "\"C:/Tools/player\" no application associated with this file extension."},
        {LaunchFailure::kInterpreterMissing, "\"C:/Tools/player\" interpreter not found."},
        {LaunchFailure::kSchemeRefused,
         "\"C:/Tools/player\" is not opened: only http, https and mailto links are handed to the desktop."},
        {LaunchFailure::kNone, nullptr},
        {LaunchFailure::kOther, nullptr},
    };
    for (const ReasonCase& c : cases) {
        testing::EventLog log;
        testing::FakeLauncher launcher(log, c.failure);
        testing::LoggingMessageSink messages(log);
        LaunchApplicationPath("C:/Tools/player", launcher, messages);
        if (c.message) {
            EXPECT_THAT(log.events(),
                        ElementsAre("open C:/Tools/player", std::string("error box ") + c.message));
        } else {
            EXPECT_THAT(log.events(), ElementsAre("open C:/Tools/player"));
        }
    }
}

TEST(LaunchApplicationPath, ALinkNobodyOpensIsToldAsALinkNotAFileType) {
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"https://example.com/",
         "\"https://example.com/\" is not opened: there is no application on this desktop for this kind of "
         "link."},
        {"mailto:someone@example.com",
         "\"mailto:someone@example.com\" is not opened: there is no application on this desktop for this "
         "kind "
         "of link."},
        {"/home/me/film.xyz", "\"/home/me/film.xyz\" no application associated with this file extension."},
    };
    for (const Case& c : cases) {
        testing::EventLog log;
        testing::FakeLauncher launcher(log, LaunchFailure::kNoApplication);
        testing::LoggingMessageSink messages(log);
        LaunchApplicationPath(c.path, launcher, messages);
        EXPECT_THAT(log.events(),
                    ElementsAre(std::string("open ") + c.path, std::string("error box ") + c.message));
    }
}

// The real launcher in a scratch folder: programs write marker files, a stand-in opener records
// what it was handed.
class DesktopLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zembrix-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        opener = dir / "opener";
        WriteExecutable(
            opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\nexit ${OPENER_EXIT:-0}\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    static void WriteExecutable(const fs::path& path, const std::string& content) {
        std::ofstream(path) << content;
        fs::permissions(path, fs::perms::owner_all);
    }
    static std::string ReadWhenThere(const fs::path& path) {
        for (int i = 0; i < 500 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    fs::path dir;
    fs::path opener;
};

TEST_F(DesktopLauncherTest, ProgramWithAwkwardNameIsStartedDirectly) {
    fs::path program = dir / "my tool; echo \"x\" $(touch pwned) 'q'.sh";
    WriteExecutable(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/marker\"\n");
    platform::DesktopLauncher launcher(opener.string());
    EXPECT_EQ(launcher.OpenPath(program.string()), LaunchFailure::kNone);
    EXPECT_EQ(ReadWhenThere(dir / "marker"), "started\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "opened"));
}

TEST_F(DesktopLauncherTest, DocumentAndFolderGoToTheOpenerWhole) {
    platform::DesktopLauncher launcher(opener.string());
    fs::path document = dir / "notes $(x) ; 'a'.txt";
    std::ofstream(document) << "text";
    EXPECT_EQ(launcher.OpenPath(document.string()), LaunchFailure::kNone);
    EXPECT_EQ(ReadWhenThere(dir / "opened"), document.string());
    fs::remove(dir / "opened");
    EXPECT_EQ(launcher.OpenPath(dir.string()), LaunchFailure::kNone);
    EXPECT_EQ(ReadWhenThere(dir / "opened"), dir.string());
}

TEST_F(DesktopLauncherTest, RelativePathStartingWithDashIsNoOption) {
    platform::DesktopLauncher launcher(opener.string());
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    std::ofstream("--help") << "text";
    LaunchFailure result = launcher.OpenPath("--help");
    fs::current_path(previous);
    EXPECT_EQ(result, LaunchFailure::kNone);
    EXPECT_EQ(ReadWhenThere(dir / "opened"), "./--help");
}

// Restores the process's PATH and working folder when it goes.
class ScopedPathAndFolder {
  public:
    ScopedPathAndFolder(const std::string& path, const fs::path& folder)
        : previousPath_(std::getenv("PATH") ? std::getenv("PATH") : ""), previousFolder_(fs::current_path()) {
        setenv("PATH", path.c_str(), 1);
        fs::current_path(folder);
    }
    ~ScopedPathAndFolder() {
        setenv("PATH", previousPath_.c_str(), 1);
        fs::current_path(previousFolder_);
    }

  private:
    std::string previousPath_;
    fs::path previousFolder_;
};

TEST_F(DesktopLauncherTest, WhatAUserTypesIsStartedOrOpened) {
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "work");
    WriteExecutable(dir / "bin" / "zembrix-player",
                    "#!/bin/sh\necho \"$0\" > '" + (dir / "player-ran").string() + "'\n");
    std::ofstream(dir / "bin" / "zembrix-notes") << "not executable";
    WriteExecutable(dir / "work" / "-dash.sh", "#!/bin/sh\necho dash > ../dash-ran\n");
    platform::DesktopLauncher launcher(opener.string());
    ScopedPathAndFolder environment("/nonexistent::" + (dir / "bin").string() + ":/usr/bin:/bin",
                                    dir / "work");

    EXPECT_EQ(launcher.OpenPath("zembrix-player"), LaunchFailure::kNone) << "a bare name is found on PATH";
    EXPECT_EQ(ReadWhenThere(dir / "player-ran"), (dir / "bin" / "zembrix-player").string() + "\n");
    EXPECT_EQ(launcher.OpenPath("zembrix-notes"), LaunchFailure::kFileMissing)
        << "only programs are taken from PATH";
    EXPECT_EQ(launcher.OpenPath("-dash.sh"), LaunchFailure::kNone) << "a leading dash is no shell option";
    EXPECT_EQ(ReadWhenThere(dir / "dash-ran"), "dash\n");
    for (const char* url : {"https://example.org/a?b=c&d", "mailto:someone@example.org"}) {
        fs::remove(dir / "opened");
        EXPECT_EQ(launcher.OpenPath(url), LaunchFailure::kNone) << url;
        EXPECT_EQ(ReadWhenThere(dir / "opened"), url) << "a URL goes to the opener whole";
    }
    EXPECT_FALSE(fs::exists(dir / "bin" / "pwned"));
}

// Only web and mail links reach the desktop opener: it would hand any other link to whatever handles
// its scheme (a script runner, a file manager, an ssh client taking "-o..." as an option).
TEST_F(DesktopLauncherTest, LinksOfOtherSchemesAreRefusedAndNeverReachTheOpener) {
    platform::DesktopLauncher launcher(opener.string());
    const std::pair<const char*, LaunchFailure> cases[] = {
        {"HTTP://example.org/", LaunchFailure::kNone},
        {"https://example.org/a?b=c&d", LaunchFailure::kNone},
        {"mailto:someone@example.org", LaunchFailure::kNone},
        {"javascript:alert(1)", LaunchFailure::kSchemeRefused},
        {"data:text/html,<script>x</script>", LaunchFailure::kSchemeRefused},
        {"file:///etc/shadow", LaunchFailure::kSchemeRefused},
        {"ssh://-oProxyCommand=touch%20pwned/x", LaunchFailure::kSchemeRefused},
        {"smb://server/share", LaunchFailure::kSchemeRefused},
        {"vbscript:msgbox", LaunchFailure::kSchemeRefused},
    };
    for (const auto& [url, failure] : cases) {
        SCOPED_TRACE(url);
        fs::remove(dir / "opened");
        EXPECT_EQ(launcher.OpenPath(url), failure);
        if (failure == LaunchFailure::kNone) {
            EXPECT_EQ(ReadWhenThere(dir / "opened"), url);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(fs::exists(dir / "opened")) << "the opener was started";
        }
    }
}

TEST_F(DesktopLauncherTest, ProgramWithArgumentsGetsThemAsWords) {
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "home");
    const std::string writeArguments =
        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n";
    WriteExecutable(dir / "bin" / "zembrix-say", writeArguments);
    WriteExecutable(dir / "my tool", writeArguments);
    platform::DesktopLauncher launcher(opener.string());
    ScopedPathAndFolder environment((dir / "bin").string() + ":/usr/bin:/bin", dir);
    const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", (dir / "home").string().c_str(), 1);

    EXPECT_EQ(launcher.OpenPath("zembrix-say hello"), LaunchFailure::kNone);
    EXPECT_EQ(ReadWhenThere(dir / "bin" / "zembrix-say.args"), "[hello]");
    fs::remove(dir / "bin" / "zembrix-say.args");
    EXPECT_EQ(launcher.OpenPath("zembrix-say --fs ~/film.mkv 'two words' a\\ b \"$(touch pwned)\" ;"),
              LaunchFailure::kNone);
    EXPECT_EQ(ReadWhenThere(dir / "bin" / "zembrix-say.args"),
              "[--fs][" + (dir / "home" / "film.mkv").string() + "][two words][a b][$(touch pwned)][;]");
    EXPECT_EQ(launcher.OpenPath("'" + (dir / "my tool").string() + "' -x"), LaunchFailure::kNone)
        << "a quoted path with a blank is the program";
    EXPECT_EQ(ReadWhenThere(dir / "my tool.args"), "[-x]");

    EXPECT_EQ(launcher.OpenPath("zembrix-absent hello"), LaunchFailure::kFileMissing);
    EXPECT_EQ(launcher.OpenPath((dir / "absent" / "tool").string() + " x"), LaunchFailure::kFolderMissing);
    EXPECT_EQ(launcher.OpenPath("zembrix-say 'open"), LaunchFailure::kFileMissing) << "an open quote";
    EXPECT_EQ(launcher.OpenPath((dir / "home").string() + " x"), LaunchFailure::kAccessDenied)
        << "a folder is no program";
    setenv("HOME", previousHome.c_str(), 1);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "opened")) << "a command never goes to the opener";
}

TEST_F(DesktopLauncherTest, FailuresAreClassified) {
    platform::DesktopLauncher launcher(opener.string());
    fs::path noShebang = dir / "plain";
    WriteExecutable(noShebang, "echo hi\n");
    fs::path garbage = dir / "garbage";
    WriteExecutable(garbage, std::string("\x7f"
                                         "ELF\x01\x02garbage",
                                         12));
    EXPECT_EQ(launcher.OpenPath((dir / "absent.exe").string()), LaunchFailure::kFileMissing);
    EXPECT_EQ(launcher.OpenPath((dir / "absent" / "player").string()), LaunchFailure::kFolderMissing);
    EXPECT_EQ(launcher.OpenPath((noShebang / "x").string()), LaunchFailure::kFolderMissing);
    EXPECT_EQ(launcher.OpenPath(""), LaunchFailure::kFileMissing);
    EXPECT_EQ(launcher.OpenPath(noShebang.string()), LaunchFailure::kBadFormat);
    EXPECT_EQ(launcher.OpenPath(garbage.string()), LaunchFailure::kBadFormat);
    fs::path orphan = dir / "orphan.py";
    WriteExecutable(orphan, "#!/usr/bin/no-such-python3\nprint('hi')\n");
    EXPECT_EQ(launcher.OpenPath(orphan.string()), LaunchFailure::kInterpreterMissing);
    EXPECT_EQ(launcher.OpenPath("C:/Tools/player"), LaunchFailure::kFolderMissing) << "a drive is no scheme";
}

TEST_F(DesktopLauncherTest, OpenerWithoutProgramMeansNoApplication) {
    fs::path document = dir / "data.unknown";
    std::ofstream(document) << "x";
    fs::path refusing = dir / "refusing-opener";
    WriteExecutable(refusing, "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(platform::DesktopLauncher(refusing.string()).OpenPath(document.string()),
              LaunchFailure::kNoApplication);
    EXPECT_EQ(platform::DesktopLauncher((dir / "no-such-opener").string()).OpenPath(document.string()),
              LaunchFailure::kNoApplication);
}

TEST_F(DesktopLauncherTest, SlowOpenerCountsAsStarted) {
    fs::path slow = dir / "slow-opener";
    WriteExecutable(slow, "#!/bin/sh\nsleep 1\n");
    std::ofstream(dir / "doc.txt") << "x";
    EXPECT_EQ(platform::DesktopLauncher(slow.string(), 50).OpenPath((dir / "doc.txt").string()),
              LaunchFailure::kNone);
}

}  // namespace
}  // namespace zembrix::actions
