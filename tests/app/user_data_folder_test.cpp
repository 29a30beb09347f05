#include "user_data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "../model/temp_folder.h"
#include "light_runner.h"

namespace zembrix::app {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataFolderTest, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"/data", "/home/ann", "/data/zembrix"},
        {nullptr, "/home/ann", "/home/ann/.local/share/zembrix"},
        {"", "/home/ann", "/home/ann/.local/share/zembrix"},
        {"share", "/home/ann", "/home/ann/.local/share/zembrix"},  // a relative one is ignored
        {nullptr, nullptr, std::nullopt},
        {"rel", "rel", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserDataFolder(c.xdgDataHome, c.home), c.folder)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(UserDataFolderTest, DirWordIsReplacedAndTheFolderMadeOnFirstStart) {
    zembrix::testing::TempFolder folder;
    ScopedEnv data("XDG_DATA_HOME", folder.File("share"));
    std::vector<std::string> args{"--headless", "--dir", "@data", "--replay", "@data"};
    std::string error;
    ASSERT_TRUE(ExpandUserDataFolder(args, true, error)) << error;
    EXPECT_EQ(args, (std::vector<std::string>{"--headless", "--dir", folder.File("share/zembrix"), "--replay",
                                              "@data"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("share/zembrix")));

    std::vector<std::string> plain{"--dir", "./@data"};  // a real folder of that name stays reachable
    ASSERT_TRUE(ExpandUserDataFolder(plain, true, error));
    EXPECT_EQ(plain[1], "./@data");
}

TEST(UserDataFolderTest, AFolderThatCannotBeMadeIsAnError) {
    zembrix::testing::TempFolder folder;
    folder.Write("share", "not a folder");
    ScopedEnv data("XDG_DATA_HOME", folder.File("share"));
    std::vector<std::string> args{"--dir", "@data"};
    std::string error;
    EXPECT_FALSE(ExpandUserDataFolder(args, true, error));
    EXPECT_NE(error.find(folder.File("share/zembrix")), std::string::npos) << error;
    EXPECT_EQ(args[1], "@data");
}

TEST(LightRunnerTest, FoundOnlyBesideTheProgramAndRunnable) {
    zembrix::testing::TempFolder folder;
    const std::string program = folder.File("zembrix");
    folder.Write("zembrix-headless", "#!/bin/sh\n");
    EXPECT_EQ(SiblingProgram(program, kLightRunnerName), std::nullopt);  // not executable
    ::chmod(folder.File("zembrix-headless").c_str(), 0755);
    EXPECT_EQ(SiblingProgram(program, kLightRunnerName), folder.File("zembrix-headless"));
    EXPECT_EQ(SiblingProgram(folder.File("elsewhere/zembrix"), kLightRunnerName), std::nullopt);
    std::filesystem::create_directory(folder.File("sub"));
    std::filesystem::create_directory(folder.File("sub/zembrix-headless"));
    EXPECT_EQ(SiblingProgram(folder.File("sub/zembrix"), kLightRunnerName), std::nullopt);  // a folder
}

}  // namespace
}  // namespace zembrix::app
