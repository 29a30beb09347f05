#include <gtest/gtest.h>

#include <filesystem>

#include "../model/temp_folder.h"
#include "cli_run.h"
#include "cli_storage.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"

namespace zembrix::app {
namespace {

using zembrix::testing::RunCli;
using zembrix::testing::TempFolder;

TEST(CliResaveTest, UnchangedDatabaseIsWrittenBackByteForByte) {
    TempFolder folder;
    model::KeyDatabase db;
    db.AppendKey("Power", {9000, 4500, 560});
    db.AppendKey("Blank", {});
    db.AppendKey("Mute", {560});
    for (int g = 0; g < 3; ++g) {
        model::EntrySlot slot;
        slot.groupName = "Group" + std::to_string(g);
        slot.entryName = std::string(300, 'e');
        // Each slot carries the name of its key, as the program stores it.
        slot.keyName = g == 0 ? "Power" : g == 1 ? "Blank" : "Mute";
        slot.applicationPath = "/usr/bin/xdg-open";
        slot.actionKind = model::kLaunchApplication;
        slot.entryInUse = 1;
        slot.portAssigned = g % 2;
        slot.portData = static_cast<uint8_t>(g);
        db.SetSlot(g, g, slot);
    }
    db.SetActiveGroup(1);
    model::RecordingMessageSink sink;
    ASSERT_TRUE(
        model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
    std::string bin = folder.Read("Zembrix.bin");
    std::string remote = folder.Read("Remote.dat");

    auto run = RunCli(ResaveCommand, {"--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.Read("Zembrix.bin"), bin);
    EXPECT_EQ(folder.Read("Remote.dat"), remote);
}

TEST(CliResaveTest, DamagedDatabaseIsReportedAndLeftAsItWas) {
    TempFolder folder;
    const std::string damaged("\x00\x00\x00\x00\x05\x00\x00\x00\x00", 9);
    folder.Write("Zembrix.bin", damaged);
    auto run = RunCli(ResaveCommand, {"--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind(std::string(model::kCorruptedMessage) + "\n", 0), 0u);
    EXPECT_EQ(folder.Read("Zembrix.bin"), damaged);
    EXPECT_FALSE(folder.Exists("Remote.dat"));
}

// Only a missing file means "start empty": one that cannot be read keeps both files as they are.
TEST(CliResaveTest, UnreadableFileIsReportedAndNothingIsSaved) {
    for (const char* unreadable : {"Remote.dat", "Zembrix.bin"}) {
        SCOPED_TRACE(unreadable);
        TempFolder folder;
        folder.Write("Zembrix.bin", std::string(8, '\0'));
        folder.Write("Remote.dat", "REMOTE_BEGINS\r\nKEY_NAME Power\r\n560 \r\n\r\nREMOTE_ENDS\r\n");
        std::filesystem::remove(folder.File(unreadable));
        std::filesystem::create_directory(folder.File(unreadable));
        const std::string other = std::string(unreadable) == "Remote.dat" ? "Zembrix.bin" : "Remote.dat";
        const std::string otherBytes = folder.Read(other);
        auto run = RunCli(ResaveCommand, {"--dir", folder.path()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("Unable to read " + folder.File(unreadable) + ": Is a directory\n", 0), 0u);
        EXPECT_EQ(folder.Read(other), otherBytes);
        EXPECT_TRUE(std::filesystem::is_directory(folder.File(unreadable)));
    }
}

// Whatever the load had to tell (here an Entry put aside to wait for its key, which the save would make
// final) stops resave: nothing is written.
TEST(CliResaveTest, AnyReportOfTheLoadLeavesTheFilesAsTheyWere) {
    TempFolder folder;
    model::KeyDatabase db;
    db.AppendKey("Power", {560});
    db.AppendKey("VolUp", {561});
    db.AddGroup("TV");
    model::EntrySlot slot;
    slot.groupName = "TV";
    slot.entryName = "louder";
    slot.keyName = "VolUp";
    slot.entryInUse = 1;
    db.SetSlot(0, 1, slot);
    folder.Write("Zembrix.bin", model::FormatKeyDatabase(db));
    folder.Write("Remote.dat",
                 model::FormatRemoteDefinitions(std::vector<model::RemoteKey>{{"Power", {560}}}));
    const std::string bin = folder.Read("Zembrix.bin");
    auto run = RunCli(ResaveCommand, {"--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("TV/louder"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was saved"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Read("Zembrix.bin"), bin);
    EXPECT_FALSE(folder.Exists("WaitingEntries.bin"));
}

TEST(CliResaveTest, EmptyFolderGetsTheEmptyFiles) {
    TempFolder folder;
    auto run = RunCli(ResaveCommand, {"--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(folder.Read("Zembrix.bin"), std::string(8, '\0'));
    EXPECT_NE(folder.Read("Remote.dat").find("REMOTE_BEGINS\r\n\r\nREMOTE_ENDS"), std::string::npos);
}

}  // namespace
}  // namespace zembrix::app
