#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "../model/temp_folder.h"
#include "cli_run.h"
#include "cli_storage.h"

namespace zembrix::app {
namespace {

using zembrix::testing::RunCli;
using zembrix::testing::TempFolder;

TEST(CliSettingsTest, MissingFileShowsTheDefaults) {
    TempFolder folder;
    auto run = RunCli(SettingsCommand, {"--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(R"({"messages":[],
        "record":{"portName":-1,"signalLine":-1,"errorTolerance":35,"repeatDelayMs":500,
                  "parallelPortAddressText":"0x378","allowSystemKeys":false,"minimizeToTray":false,
                  "parallelPortAccessEnabled":0,"titleClassEditingEnabled":0,
                  "receiverDevice":"","nextGroupHotKey":"","previousGroupHotKey":"","keySender":"",
                  "endOfCodeFraming":false,"targetMissingSendsToFocus":false,"lircdSocket":"",
                  "lircdRemoteName":"","lircdReleaseEvents":false,"mqttAddress":"","mqttNode":"",
                  "mqttPasswordFile":"","cleanUpLearnedSignals":true},
        "active":{"activePortName":"COM1","activeSignalMask":32,"activeTolerance":35,"activeRepeatDelayMs":500,
                  "activeParallelPortAddress":888,"debugMode":false}})"));
    EXPECT_FALSE(folder.Exists("Zembrix.ini"));

    // Saved, the file holds what the first start uses.
    EXPECT_EQ(RunCli(SettingsCommand, {"--dir", folder.path(), "--save"}).exitCode, 0);
    EXPECT_NE(folder.Read("Zembrix.ini").find("\r\nREPEAT_DELAY   = 500\r\n"), std::string::npos);
}

// The extra lines are listed; values that are not taken are told, and --save keeps their lines.
TEST(CliSettingsTest, ExtraLinesAreListedAndBadValuesToldAndKept) {
    TempFolder folder;
    const std::string text =
        "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\nNEXT_GROUP_HOT_KEY = Ctrl+Alt+Page "
        "Down\r\n"
        "END_OF_CODE_FRAMING = YES\r\nLIRCD_RELEASE_EVENTS = MAYBE\r\nCLEAN_UP_LEARNED_SIGNALS = off\r\n";
    folder.Write("Zembrix.ini", text);
    auto run = RunCli(SettingsCommand, {"--dir", folder.path(), "--save"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(
        json["messages"],
        nlohmann::json::array({"Zembrix.ini line 7: \"LIRCD_RELEASE_EVENTS = MAYBE\" is not YES or NO; NO is "
                               "used instead, and the line is kept as it is",
                               "Configurations Saved!"}));
    EXPECT_EQ(json["record"]["nextGroupHotKey"], "Ctrl+Alt+PageDown");
    EXPECT_EQ(json["record"]["endOfCodeFraming"], true);
    EXPECT_EQ(json["record"]["lircdReleaseEvents"], false);
    EXPECT_EQ(json["record"]["cleanUpLearnedSignals"], false);
    const std::string written = folder.Read("Zembrix.ini");
    EXPECT_NE(written.find("\r\nLIRCD_RELEASE_EVENTS = MAYBE\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\nCLEAN_UP_LEARNED_SIGNALS = NO\r\n"), std::string::npos) << written;
}

TEST(CliSettingsTest, ReadsTheFileAndSavesItBackWhole) {
    TempFolder folder;
    folder.Write("Zembrix.ini",
                 "; my settings\n[Startup]\nversion = 1.0\nport = com3\nsignal = dsr\nERROR_TOLERANCE = 20\n"
                 "PARALLEL_PORT_ADDRESS = 278\nREPEAT_DELAY = 300\nMINIMIZE_TO_SYSTEM_TRAY = Yes\n");
    auto run = RunCli(SettingsCommand, {"--dir", folder.path(), "--save"});
    EXPECT_EQ(run.exitCode, 0);
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["messages"], nlohmann::json::array({"Configurations Saved!"}));
    EXPECT_EQ(json["record"]["portName"], 2);
    EXPECT_EQ(json["record"]["signalLine"], 1);
    EXPECT_EQ(json["record"]["minimizeToTray"], true);
    EXPECT_EQ(json["record"]["parallelPortAddressText"], "278");
    EXPECT_EQ(json["active"]["activePortName"], "COM3");
    EXPECT_EQ(json["active"]["activeSignalMask"], 16);
    EXPECT_EQ(json["active"]["activeParallelPortAddress"], 0x278);
    EXPECT_EQ(json["active"]["activeRepeatDelayMs"], 300);
    std::string written = folder.Read("Zembrix.ini");
    EXPECT_NE(written.find("\r\nPORT = COM3\r\n\r\nSIGNAL = DSR\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\nMINIMIZE_TO_SYSTEM_TRAY = YES \r\n"), std::string::npos);

    // What was saved reads back the same.
    auto again = RunCli(SettingsCommand, {"--dir", folder.path()});
    EXPECT_EQ(nlohmann::json::parse(again.out)["record"], json["record"]);
}

TEST(CliSettingsTest, BadLineIsAMessage) {
    TempFolder folder;
    folder.Write("Zembrix.ini", "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\n\t\"quoted\"\r\n");
    auto run = RunCli(SettingsCommand, {"--dir", folder.path()});
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["messages"], nlohmann::json::array({"ini file has error at line no 4"}));
    EXPECT_EQ(json["active"]["activePortName"], "COM2");
}

// Saving what was read only in part would put defaults over the rest of the file.
TEST(CliSettingsTest, SaveRefusesAFileItDidNotReadWhole) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"bad line", "[STARTUP]\r\nVERSION = 1.0\r\nnonsense\r\nPORT = COM3\r\nREPEAT_DELAY = 900\r\n",
         "zembrix-cli: Not saved: ini file has error at line no 3, and saving would replace every line after "
         "it "
         "with a default\n"},
        {"wrong version", "[STARTUP]\r\nVERSION = 2.0\r\nPORT = COM3\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.Write("Zembrix.ini", c.text);
        auto run = RunCli(SettingsCommand, {"--dir", folder.path(), "--save"});
        EXPECT_EQ(run.exitCode, 1);
        const std::string message = c.message.empty()
                                        ? "zembrix-cli: Not saved: " + folder.File("Zembrix.ini") +
                                              " has no VERSION=1.0 line, so none of its settings were read\n"
                                        : c.message;
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(folder.Read("Zembrix.ini"), c.text);
    }
    TempFolder folder;
    std::filesystem::create_directory(folder.File("Zembrix.ini"));
    auto run = RunCli(SettingsCommand, {"--dir", folder.path(), "--save"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zembrix-cli: Unable to read " + folder.File("Zembrix.ini") + ": Is a directory\n");
}

}  // namespace
}  // namespace zembrix::app
