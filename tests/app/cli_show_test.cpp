#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "../model/temp_folder.h"
#include "cli_run.h"
#include "cli_storage.h"
#include "model/key_database_file.h"
#include "protocols/ir_protocol.h"

namespace zembrix::app {
namespace {

using zembrix::testing::CliRun;
using zembrix::testing::RunCli;
using zembrix::testing::TempFolder;

TEST(CliShowTest, EmptyFolderShowsAnEmptyDatabase) {
    TempFolder folder;
    auto run = RunCli(ShowCommand, {"--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "{\"messages\":[],\"activeGroup\":0,\"keys\":[],\"slots\":[],\"conflicts\":[],\"groupWindows\":"
              "[],\"moreEntries\":[]}\n");
}

// A button's further Entries are listed with their trigger, at their button's Group and slot.
TEST(CliShowTest, ListsTheFurtherEntriesOfAButtonWithTheirTrigger) {
    TempFolder folder;
    model::KeyDatabase db;
    db.AppendKey("Mute", {9000, 4500, 560});
    db.AppendKey("Power", {9000, 4500, 561});
    db.AddGroup("TV");
    model::EntrySlot entry;
    entry.groupName = "TV";
    entry.keyName = "Power";
    entry.entryName = "On";
    entry.commandText = "Ctrl + A";
    entry.entryInUse = 1;
    db.SetSlot(0, 1, entry);
    entry.entryName = "Off";
    db.moreEntries.Put(model::EntryTrigger::kLong, entry);
    model::RecordingMessageSink sink;
    ASSERT_TRUE(
        model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));

    auto json = nlohmann::json::parse(RunCli(ShowCommand, {"--dir", folder.path()}).out);
    ASSERT_EQ(json["moreEntries"].size(), 1u);
    const nlohmann::json& more = json["moreEntries"][0];
    EXPECT_EQ(more["trigger"], "long");
    EXPECT_EQ(more["entryName"], "Off");
    EXPECT_EQ(more["keyName"], "Power");
    EXPECT_EQ(more["group"], 0);
    EXPECT_EQ(more["slot"], 1);
    EXPECT_EQ(json["slots"].size(), 1u);
}

TEST(CliShowTest, ListsTheConflictsAtTheFoldersToleranceAndFraming) {
    TempFolder folder;
    model::KeyDatabase db;
    db.AppendKey("Power", {560, 1690, 560});
    db.AppendKey("Mute", {9000, 4500, 560, 1690, 560, 560, 560});
    db.AppendKey("Vol", {1000, 1000});
    db.AppendKey("Vol2", {1000, 1250});
    model::RecordingMessageSink sink;
    ASSERT_TRUE(
        model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
    struct Case {
        const char* settings;  // Zembrix.ini, none when empty
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"", {"inside", "similar"}},
        {"[startup]\r\nVERSION = 1.0\r\nERROR_TOLERANCE = 20\r\n", {"inside"}},
        {"[startup]\r\nVERSION = 1.0\r\nEND_OF_CODE_FRAMING = YES\r\n", {"similar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        std::filesystem::remove(folder.File("Zembrix.ini"));
        if (*c.settings != 0) folder.Write("Zembrix.ini", c.settings);
        auto run = RunCli(ShowCommand, {"--dir", folder.path()});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        std::vector<std::string> kinds;
        const auto json = nlohmann::json::parse(run.out);
        for (const auto& conflict : json["conflicts"]) kinds.push_back(conflict["kind"]);
        EXPECT_EQ(kinds, c.kinds) << run.out;
    }
    folder.Write("Zembrix.ini", "");
    const auto conflict =
        nlohmann::json::parse(RunCli(ShowCommand, {"--dir", folder.path()}).out)["conflicts"][0];
    EXPECT_EQ(conflict["pressed"], "Mute");
    EXPECT_EQ(conflict["recognisedAs"], "Power");
    EXPECT_EQ(conflict["text"],
              "Pressing Mute may be recognised as Power: Power's code matches inside Mute's and "
              "fires before it ends.");
}

TEST(CliShowTest, ShowsKeysAndUsedSlotsInGroupSlotOrder) {
    TempFolder folder;
    model::KeyDatabase db;
    db.AppendKey("Power", {9000, 4500, 560});
    db.AppendKey("Mute", {});
    model::EntrySlot entry;
    entry.groupName = "Caf\xE9";  // typed in a one-byte code page
    entry.entryName = "Play";
    entry.keyName = "Power";
    entry.keyCodes = {17, 65, 0, 0, 0};
    entry.commandText = "Ctrl + A";
    entry.entryInUse = 1;
    entry.repeatDelayEnabled = 1;
    model::EntrySlot port;
    port.groupName = "Lights";
    port.keyName = "Mute";
    port.portData = 0xA5;
    port.portAssigned = 1;
    db.SetSlot(1, 1, port);
    db.SetSlot(0, 0, entry);
    db.SetActiveGroup(1);
    model::RecordingMessageSink sink;
    ASSERT_TRUE(
        model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));

    auto run = RunCli(ShowCommand, {"--dir", folder.path()});
    ASSERT_EQ(run.exitCode, 0);
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["activeGroup"], 1);
    EXPECT_EQ(json["keys"], nlohmann::json::parse(R"([{"name":"Power","samples":[9000,4500,560]},
                                                      {"name":"Mute","samples":[]}])"));
    ASSERT_EQ(json["slots"].size(), 2u);
    EXPECT_EQ(json["slots"][0],
              nlohmann::json::parse(R"({"group":0,"slot":0,"groupName":"Café","entryName":"Play",
        "keyName":"Power","keyCodes":[17,65,0,0,0],"commandText":"Ctrl + A","actionKind":0,"windowClass":"",
        "windowTitle":"","matchByClass":0,"matchByTitle":0,"portData":0,"portAssigned":0,"entryInUse":1,
        "applicationPath":"","repeatDelayEnabled":1})"));
    EXPECT_EQ(json["slots"][1]["group"], 1);
    EXPECT_EQ(json["slots"][1]["slot"], 1);
    EXPECT_EQ(json["slots"][1]["portData"], 0xA5);
}

TEST(CliShowTest, NamesTheCodeOfAKeyAndBothPartsOfATwoPartCode) {
    TempFolder folder;
    model::KeyDatabase db;
    const protocols::Durations first = *protocols::Encode("NEC", 0xAA, 0x1C);
    const protocols::Durations second = *protocols::Encode("NEC", 0xAF, 0x20);
    protocols::Durations twoPart = first;
    twoPart.push_back(25000);
    twoPart.insert(twoPart.end(), second.begin(), second.end());
    db.AppendKey("Input", twoPart);
    db.AppendKey("Power", first);
    model::RecordingMessageSink sink;
    ASSERT_TRUE(
        model::SaveKeyDatabase(folder.File("Zembrix.bin"), folder.File("Remote.dat"), db, sink, false));
    auto run = RunCli(ShowCommand, {"--dir", folder.path()});
    ASSERT_EQ(run.exitCode, 0);
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["keys"][0]["parts"],
              nlohmann::json::parse(R"([{"protocol":"NEC","address":170,"command":28},
                                                                  {"protocol":"NEC","address":175,"command":32}])"));
    EXPECT_FALSE(json["keys"][0].contains("protocol"));
    EXPECT_EQ(json["keys"][1]["protocol"], "NEC");
    EXPECT_FALSE(json["keys"][1].contains("parts"));
}

TEST(CliShowTest, LoadMessagesAreListed) {
    TempFolder folder;
    folder.Write("Zembrix.bin", std::string("\x01\x00\x00\x00", 4));
    auto run = RunCli(ShowCommand, {"--dir", folder.path()});
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["messages"], nlohmann::json::array({model::kCorruptedMessage}));
    EXPECT_EQ(json["activeGroup"], 1);
}

// A mistyped --dir is reported, not read as an empty database, and nothing is created there.
TEST(CliStorageTest, CommandsRefuseAFolderThatDoesNotExist) {
    TempFolder folder;
    folder.Write("press.txt", "9000 4500 560");
    const std::string missing = folder.File("no-such-folder");
    const std::vector<std::pair<const char*, CliRun (*)(std::vector<std::string>)>> commands = {
        {"show", [](std::vector<std::string> a) { return RunCli(ShowCommand, std::move(a)); }},
        {"settings", [](std::vector<std::string> a) { return RunCli(SettingsCommand, std::move(a)); }},
        {"resave", [](std::vector<std::string> a) { return RunCli(ResaveCommand, std::move(a)); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--dir", missing}, {"--save", "--dir", missing}}) {
            CliRun result = run(args);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "zembrix-cli: " + missing + " is not a folder\n");
        }
    }
    CliRun learn = RunCli(LearnCommand, {"--name", "Power", "--dir", missing, folder.File("press.txt")});
    EXPECT_EQ(learn.exitCode, 2);
    EXPECT_EQ(learn.err, "zembrix-cli: " + missing + " is not a folder\n");

    // A file is no folder either.
    CliRun file = RunCli(ShowCommand, {"--dir", folder.File("press.txt")});
    EXPECT_EQ(file.exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace zembrix::app
