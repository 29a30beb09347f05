#include <gtest/gtest.h>

#include <filesystem>

#include "../model/temp_folder.h"
#include "capture/key_learning.h"
#include "cli_run.h"
#include "cli_storage.h"
#include "model/key_database.h"
#include "model/remote_definition_file.h"

namespace zembrix::app {
namespace {

using zembrix::testing::RunCli;
using zembrix::testing::TempFolder;

class CliLearnTest : public ::testing::Test {
  protected:
    CliLearnTest() { folder.Write("power.txt", "# one press\n123456 9000 4500\n560 1690\n"); }

    std::vector<model::RemoteKey> Keys() const {
        return model::ParseRemoteDefinitions(folder.Read("Remote.dat"));
    }

    TempFolder folder;
};

TEST_F(CliLearnTest, LearnsKeysIntoRemoteDat) {
    auto first = RunCli(LearnCommand, {"--name", "Power", "--dir", folder.path(), folder.File("power.txt")});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, "");
    folder.Write("mute.txt", "1 2");
    auto second = RunCli(LearnCommand, {"--dir", folder.path(), folder.File("mute.txt"), "--name", " Mute "});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(Keys(), (std::vector<model::RemoteKey>{{"Power", {9000, 4500, 560, 1690}}, {"Mute", {2}}}));
}

TEST_F(CliLearnTest, RefusalsPrintTheMessageAndLeaveTheFile) {
    ASSERT_EQ(
        RunCli(LearnCommand, {"--name", "Power", "--dir", folder.path(), folder.File("power.txt")}).exitCode,
        0);
    std::string before = folder.Read("Remote.dat");
    folder.Write("empty.txt", "# nothing\n");
    struct Case {
        const char* name;
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"Power", "power.txt", "\"Power\"Already Present\n"},
        {"  ", "power.txt", "Key Name not specified\n"},
        {"New", "empty.txt", "No samples received, unable to add this key !\n"},
        // The file's own words would end the key list when it is read back.
        {"REMOTE_ENDS", "power.txt", std::string(capture::kNameReservedMessage) + "\n"},
        {"KEY_NAME", "power.txt", std::string(capture::kNameReservedMessage) + "\n"},
        {"REMOTE_BEGINS", "power.txt", std::string(capture::kNameReservedMessage) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = RunCli(LearnCommand, {"--name", c.name, "--dir", folder.path(), folder.File(c.file)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.message);
        EXPECT_EQ(folder.Read("Remote.dat"), before);
    }
}

// Keys that exist but cannot be read are not an empty list: the new key alone would replace them.
TEST_F(CliLearnTest, UnreadableKeysAreReportedAndKept) {
    std::filesystem::create_directory(folder.File("Remote.dat"));
    auto run = RunCli(LearnCommand, {"--name", "Power", "--dir", folder.path(), folder.File("power.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Unable to read " + folder.File("Remote.dat") + ": Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("Remote.dat")));
}

TEST_F(CliLearnTest, BadArguments) {
    EXPECT_EQ(RunCli(LearnCommand, {"--dir", folder.path(), folder.File("power.txt")}).exitCode, 2);
    EXPECT_EQ(RunCli(LearnCommand, {"--name", "X", "--dir", folder.path()}).exitCode, 2);
    auto missing = RunCli(LearnCommand, {"--name", "X", "--dir", folder.path(), folder.File("missing.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_FALSE(folder.Exists("Remote.dat"));
}

}  // namespace
}  // namespace zembrix::app
