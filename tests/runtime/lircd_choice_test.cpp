#include "runtime/lircd_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "../model/temp_folder.h"

namespace zembrix::runtime {
namespace {

TEST(LircdChoiceTest, TheCommandLineAndTheSettingsChooseWhereLircProgramsAreServed) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string settingSocket;
        bool served;
        std::string socket;
        std::string tcpHost;  // empty: no TCP
        std::string error;
    };
    const Case cases[] = {
        {"nothing asked", {}, "", false, "", "", ""},
        {"the setting", {}, "/run/user/7/lirc/lircd", true, "/run/user/7/lirc/lircd", "", ""},
        {"the option over the setting", {"--lircd-socket", "/tmp/x"}, "/run/a", true, "/tmp/x", "", ""},
        {"TCP alone: the usual socket too",
         {"--lircd-listen", "8765"},
         "",
         true,
         "/run/user/7/lirc/lircd",
         "127.0.0.1",
         ""},
        {"TCP on an address", {"--lircd-listen", "0.0.0.0:8765"}, "/s", true, "/s", "0.0.0.0", ""},
        {"no path", {"--lircd-socket"}, "", false, "", "", "--lircd-socket needs a path"},
        {"a bad port",
         {"--lircd-listen", "80a"},
         "",
         false,
         "",
         "",
         "--lircd-listen takes [ADDRESS:]PORT, not 80a"},
    };
    for (const Case& c : cases) {
        model::Settings settings;
        settings.lircdSocket = c.settingSocket;
        const LircdChoice choice = ChooseLircd(CommandLine(c.args), settings, "/run/user/7");
        EXPECT_EQ(choice.error, c.error) << c.name;
        ASSERT_EQ(choice.options.has_value(), c.served) << c.name;
        if (!choice.options) continue;
        EXPECT_EQ(choice.options->socketPath, c.socket) << c.name;
        EXPECT_EQ(choice.options->tcp ? choice.options->tcp->host : "", c.tcpHost) << c.name;
        EXPECT_EQ(choice.options->remoteName, "zembrix") << c.name;
    }
}

TEST(LircdChoiceTest, RemoteNameAndReleaseEventsComeFromTheSettings) {
    model::Settings settings;
    settings.lircdSocket = "/s";
    settings.lircdRemoteName = "den";
    settings.lircdReleaseEvents = true;
    const LircdChoice choice = ChooseLircd(CommandLine(std::vector<std::string>{}), settings, nullptr);
    ASSERT_TRUE(choice.options);
    EXPECT_EQ(choice.options->remoteName, "den");
    EXPECT_TRUE(choice.options->releaseEvents);
}

TEST(LircdChoiceTest, TheFallbackFolderIsUsedOnlyWhenItIsOursAndPrivate) {
    zembrix::testing::TempFolder temp;
    const std::string folder = temp.File("lirc-uid");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string error;  // after "the LIRC socket folder FOLDER "
    };
    const Case cases[] = {
        {"missing: made private", [] {}, ""},
        {"ours and private", [&] { ::mkdir(folder.c_str(), 0700); }, ""},
        {"ours, read by others", [&] { ::mkdir(folder.c_str(), 0755); }, ""},
        {"ours, open to all",
         [&] {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 0777);
         },
         "can be written by other users"},
        {"ours, sticky and open to all",
         [&] {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 01777);
         },
         "can be written by other users"},
        {"a link to a private folder of ours",
         [&] {
             ::mkdir(temp.File("elsewhere").c_str(), 0700);
             ::symlink(temp.File("elsewhere").c_str(), folder.c_str());
         },
         "is a symbolic link"},
        {"a file", [&] { temp.Write("lirc-uid", "x"); }, "is not a folder"},
    };
    for (const Case& c : cases) {
        c.prepare();
        const std::string error = CheckFallbackFolder(folder);
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.name;
            struct stat info {};
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << c.name;
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.name;
            EXPECT_EQ(info.st_mode & 022, 0u) << c.name;
        } else {
            EXPECT_EQ(error, "the LIRC socket folder " + folder + " " + c.error +
                                 ", so it is not used (set XDG_RUNTIME_DIR or give --lircd-socket PATH)")
                << c.name;
        }
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(temp.File("elsewhere"));
    }
    // Another user's folder, made private by them: still not ours to use.
    if (::getuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
    EXPECT_EQ(CheckFallbackFolder(folder), "the LIRC socket folder " + folder +
                                               " belongs to another user (uid 12345), so it is not used (set "
                                               "XDG_RUNTIME_DIR or give --lircd-socket PATH)");
}

}  // namespace
}  // namespace zembrix::runtime
