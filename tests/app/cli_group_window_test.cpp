#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../model/temp_folder.h"
#include "cli_run.h"
#include "cli_storage.h"
#include "model/key_database_file.h"

namespace zembrix::app {
namespace {

// Groups exist in Zembrix.bin through their Entries.
void SaveGroups(const zembrix::testing::TempFolder& folder, const std::vector<std::string>& groups) {
    model::KeyDatabase db;
    db.AppendKey("Play", {560, 1690, 560});
    for (const std::string& name : groups) {
        const int g = db.AddGroup(name);
        db.EditSlot(g, 0, [&](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.groupName = name;
            slot.entryName = "Play " + name;
            slot.keyName = "Play";
        });
    }
    model::RecordingMessageSink sink;
    ASSERT_TRUE(
        model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
}

using ::testing::HasSubstr;
using zembrix::testing::RunCli;
using zembrix::testing::TempFolder;

TEST(CliGroupWindowTest, SetsChangesAndClearsARuleThatShowLists) {
    TempFolder folder;
    SaveGroups(folder, {"Desk", "Video"});
    const std::string bin = folder.Read("Zembrix.bin");
    const std::string dir = folder.path();

    auto run = RunCli(GroupWindowCommand, {"--dir", dir, "--group", "Video", "--class", "mpv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Group Video follows the window with class mpv\n");
    run = RunCli(GroupWindowCommand, {"--dir", dir, "--group", "Desk", "--title", "Mail — Inbox"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = RunCli(GroupWindowCommand, {"--dir", dir, "--group", "Video", "--class", "vlc", "--title", "Film"});
    EXPECT_EQ(run.out, "Group Video follows the window with class vlc, title Film\n");
    // A hand-edited line the program does not understand survives the changes.
    folder.Write("GroupWindows.txt", folder.Read("GroupWindows.txt") + "Later\tkind\tof\trule\r\n");

    auto shown = nlohmann::json::parse(RunCli(ShowCommand, {"--dir", dir}).out);
    EXPECT_EQ(shown["groupWindows"],
              nlohmann::json::parse(
                  R"([{"group":"Video","windowClass":"vlc","windowTitle":"Film","groupExists":true},
                                        {"group":"Desk","windowClass":"","windowTitle":"Mail — Inbox","groupExists":true}])"));
    ASSERT_EQ(shown["messages"].size(), 1u);
    EXPECT_THAT(shown["messages"][0].get<std::string>(), HasSubstr("line 5 (4 fields instead of 3)"));

    run = RunCli(GroupWindowCommand, {"--dir", dir, "--group", "Video", "--clear"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Group Video follows no window\n");
    EXPECT_THAT(run.err, HasSubstr("not understood"));
    shown = nlohmann::json::parse(RunCli(ShowCommand, {"--dir", dir}).out);
    EXPECT_EQ(shown["groupWindows"].size(), 1u);
    EXPECT_THAT(folder.Read("GroupWindows.txt"), HasSubstr("\r\nLater\tkind\tof\trule\r\n"));
    // Zembrix.bin is never touched.
    EXPECT_EQ(folder.Read("Zembrix.bin"), bin);
}

TEST(CliGroupWindowTest, RefusesMistakesWithoutWriting) {
    TempFolder folder;
    SaveGroups(folder, {"Video"});
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    };
    const Case cases[] = {
        {{"--group", "Video"}, 2, "give --class, --title or both, or --clear"},
        {{"--class", "mpv"}, 2, "usage: zembrix-cli group-window"},
        {{"--group", "Video", "--class", "mpv", "--clear"}, 2, "usage"},
        {{"--group", "Vidoe", "--class", "mpv"}, 1, "has no Group named \"Vidoe\""},
        {{"--group", "Video", "--class", "mpv", "stray"}, 2, "usage"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--dir", folder.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = RunCli(GroupWindowCommand, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
        EXPECT_THAT(run.err, HasSubstr(c.err));
        EXPECT_FALSE(folder.Exists("GroupWindows.txt"));
    }
    // A rules file that cannot be read is not replaced.
    std::filesystem::create_directory(folder.File("GroupWindows.txt"));
    auto run = RunCli(GroupWindowCommand, {"--dir", folder.path(), "--group", "Video", "--class", "mpv"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("could not be read"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("GroupWindows.txt")));
}

}  // namespace
}  // namespace zembrix::app
