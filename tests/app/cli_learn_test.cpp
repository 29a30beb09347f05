#include <gtest/gtest.h>

#include <filesystem>

#include "../model/temp_folder.h"
#include "capture/key_learning.h"
#include "cli_run.h"
#include "cli_storage.h"
#include "model/key_database.h"
#include "model/remote_definition_file.h"
#include "protocols/ir_protocol.h"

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
    EXPECT_EQ(first.out,
              "Power learned from 1 press: 4 durations, no known protocol\n    9000 4500 560 1690\n");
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

// One file per press: each cleaned of its flash and repeat frames, the key learned from them all.
TEST_F(CliLearnTest, LearnsFromSeveralPressesAndRefusesPressesThatDiffer) {
    folder.Write("1.txt", "500000 150 60000 9000 4500 560 1690 560 40000 9000 2250 560\n");
    folder.Write("2.txt", "800000 9400 4700 600 1750 600\n");
    folder.Write("3.txt", "800000 8800 4400 540 1650 540 96000 9000 2250 560\n");
    folder.Write("other.txt", "800000 9000 4500 560 560 560\n");
    auto three = RunCli(LearnCommand, {"--name", "Power", "--dir", folder.path(), folder.File("1.txt"),
                                       folder.File("2.txt"), folder.File("3.txt")});
    EXPECT_EQ(three.exitCode, 0);
    EXPECT_EQ(three.out,
              "Power learned from 3 presses: 5 durations, no known protocol\n    9100 4550 565 1700 565\n");
    // The marks after the header are one level (the mean of their values without the lowest and
    // highest fifth: 540 | 540 560 560 600 | 600 give 565); each other position takes the middle
    // of its three values.
    EXPECT_EQ(Keys(), (std::vector<model::RemoteKey>{{"Power", {9100, 4550, 565, 1700, 565}}}));

    const std::string before = folder.Read("Remote.dat");
    auto differ = RunCli(LearnCommand, {"--name", "Mute", "--dir", folder.path(), folder.File("2.txt"),
                                        folder.File("other.txt")});
    EXPECT_EQ(differ.exitCode, 1);
    EXPECT_EQ(differ.out, std::string(capture::kPressesDifferMessage) + "\n");
    EXPECT_EQ(folder.Read("Remote.dat"), before);

    // With the clean-up switched off in the folder's settings, the press is kept as it came.
    folder.Write("Zembrix.ini", "[STARTUP]\r\nVERSION = 1.0\r\nCLEAN_UP_LEARNED_SIGNALS = NO\r\n");
    ASSERT_EQ(RunCli(LearnCommand, {"--name", "Raw", "--dir", folder.path(), folder.File("1.txt")}).exitCode,
              0);
    EXPECT_EQ(Keys().back().samples,
              (std::vector<uint32_t>{150, 60000, 9000, 4500, 560, 1690, 560, 40000, 9000, 2250, 560}));
}

TEST_F(CliLearnTest, ReplaceReLearnsAKeyAndKeepsItsEntries) {
    for (const char* name : {"Power", "Mute"}) {
        ASSERT_EQ(
            RunCli(LearnCommand, {"--name", name, "--dir", folder.path(), folder.File("power.txt")}).exitCode,
            0);
    }
    folder.Write("new.txt", "900000 9100 4400 580 1700 570\n");
    auto replaced = RunCli(LearnCommand,
                           {"--name", "Power", "--replace", "--dir", folder.path(), folder.File("new.txt")});
    EXPECT_EQ(replaced.exitCode, 0);
    EXPECT_EQ(replaced.out,
              "Power re-learned from 1 press: 5 durations, no known protocol\n    9100 4400 580 1700 570\n");
    EXPECT_EQ(Keys(), (std::vector<model::RemoteKey>{{"Power", {9100, 4400, 580, 1700, 570}},
                                                     {"Mute", {9000, 4500, 560, 1690}}}));

    const std::string before = folder.Read("Remote.dat");
    auto missing =
        RunCli(LearnCommand, {"--name", "Play", "--replace", "--dir", folder.path(), folder.File("new.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "No key named \"Play\" to re-learn\n");
    EXPECT_EQ(folder.Read("Remote.dat"), before);
}

// A whole code says which protocol sends it.
TEST_F(CliLearnTest, SaysWhichProtocolTheLearnedKeySpeaks) {
    std::string press = "800000";
    const protocols::Durations power = *protocols::Encode("RC6", 0, 0x0C);
    for (uint32_t d : power) press += " " + std::to_string(d);
    folder.Write("rc6.txt", press + "\n");
    auto run = RunCli(LearnCommand, {"--name", "Tv", "--dir", folder.path(), folder.File("rc6.txt")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "Tv learned from 1 press: 41 durations, RC6 0x00 / 0x0C");
}

TEST_F(CliLearnTest, BadArguments) {
    EXPECT_EQ(RunCli(LearnCommand, {"--dir", folder.path(), folder.File("power.txt")}).exitCode, 2);
    EXPECT_EQ(RunCli(LearnCommand, {"--name", "X", "--dir", folder.path()}).exitCode, 2);
    const std::string press = folder.File("power.txt");
    EXPECT_EQ(
        RunCli(LearnCommand, {"--name", "X", "--dir", folder.path(), press, press, press, press}).exitCode,
        2);
    auto missing = RunCli(LearnCommand, {"--name", "X", "--dir", folder.path(), folder.File("missing.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_FALSE(folder.Exists("Remote.dat"));
}

}  // namespace
}  // namespace zembrix::app
