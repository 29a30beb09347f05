#include "model/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_folder.h"

namespace zembrix::model {
namespace {

using zembrix::testing::TempFolder;

constexpr const char* kWrittenFile =
    "##########################################\r\n"
    "####                                     #\r\n"
    "#### Configuration File For 'Zembrix'   #\r\n"
    "####                                     #\r\n"
    "##########################################\r\n"
    "\r\n"
    "[STARTUP]\r\n"
    "\r\n"
    "VERSION = 1.0\r\n"
    "\r\n"
    "PORT = COM2\r\n"
    "\r\n"
    "SIGNAL = CTS\r\n"
    "\r\n"
    "ERROR_TOLERANCE  = 20\r\n"
    "\r\n"
    "PARALLEL_PORT_ADDRESS   = 278\r\n"
    "\r\n"
    "REPEAT_DELAY   = 250\r\n"
    "\r\n"
    "ALLOW_TO_ENTER_SYSTEM_KEY = YES \r\n"
    "\r\n"
    "MINIMIZE_TO_SYSTEM_TRAY = NO \r\n"
    "\r\n"
    "ENABLE_PARALLEL_PORT_ACCESS = YES \r\n"
    "\r\n"
    "ENABLE_TITLE_CLASS_STRING_EDITING = NO \r\n"
    "\r\n";

Settings SampleSettings() {
    Settings settings;
    settings.portName = 1;
    settings.signalLine = 2;
    settings.errorTolerance = 20;
    settings.repeatDelayMs = 250;
    settings.parallelPortAddressText = "278";
    settings.allowSystemKeys = true;
    settings.parallelPortAccessEnabled = 1;
    return settings;
}

TEST(SettingsFileTest, WrittenFileIsExactAndReadsBack) {
    ActiveValues active;
    active.activeTolerance = 20;
    active.activeRepeatDelayMs = 250;
    EXPECT_EQ(FormatSettings(SampleSettings(), active), kWrittenFile);

    ActiveValues fresh;
    Settings read = DefaultSettings(fresh);
    SettingsParseResult result = ParseSettings(kWrittenFile, read, fresh);
    EXPECT_EQ(read, SampleSettings());
    EXPECT_EQ(result.errorLine, 0);
    EXPECT_EQ(result.capture, (CapturePort{"COM2", kSignalMaskCts, {}}));
    EXPECT_EQ(fresh.activeTolerance, 20);
    EXPECT_EQ(fresh.activeRepeatDelayMs, 250);
    EXPECT_EQ(fresh.activeParallelPortAddress, 0x278);
}

TEST(SettingsFileTest, ExtraLinesFollowTheFirst28AndReadBack) {
    ActiveValues active;
    active.activeTolerance = 20;
    active.activeRepeatDelayMs = 250;
    Settings settings = SampleSettings();
    settings.receiverDevice = "/dev/lirc0";
    settings.nextGroupHotKey = "Ctrl+Alt+N";
    settings.previousGroupHotKey = "Ctrl+Alt+P";
    settings.keySender = "UINPUT";
    settings.endOfCodeFraming = true;
    settings.targetMissingSendsToFocus = true;
    std::string text = FormatSettings(settings, active);
    EXPECT_EQ(text, std::string(kWrittenFile) +
                        "RECEIVER = /dev/lirc0\r\n"
                        "NEXT_GROUP_HOT_KEY = Ctrl+Alt+N\r\n"
                        "PREVIOUS_GROUP_HOT_KEY = Ctrl+Alt+P\r\n"
                        "KEY_SENDER = UINPUT\r\n"
                        "END_OF_CODE_FRAMING = YES\r\n"
                        "TARGET_MISSING_SENDS_TO_FOCUS = YES\r\n");

    ActiveValues fresh;
    Settings read = DefaultSettings(fresh);
    EXPECT_EQ(ParseSettings(text, read, fresh).errorLine, 0);
    EXPECT_EQ(read, settings);
    EXPECT_TRUE(fresh.activeTargetMissingSendsToFocus);
}

TEST(SettingsFileTest, LircdLinesFollowTheOthersAndReadBack) {
    ActiveValues active;
    active.activeTolerance = 20;
    active.activeRepeatDelayMs = 250;
    Settings settings = SampleSettings();
    settings.endOfCodeFraming = true;
    settings.lircdSocket = "/run/user/1000/lirc/lircd";
    settings.lircdRemoteName = "livingroom";
    settings.lircdReleaseEvents = true;
    const std::string text = FormatSettings(settings, active);
    EXPECT_EQ(text, std::string(kWrittenFile) +
                        "END_OF_CODE_FRAMING = YES\r\n"
                        "LIRCD_SOCKET = /run/user/1000/lirc/lircd\r\n"
                        "LIRCD_REMOTE = livingroom\r\n"
                        "LIRCD_RELEASE_EVENTS = YES\r\n");
    ActiveValues fresh;
    Settings read = DefaultSettings(fresh);
    EXPECT_EQ(ParseSettings(text, read, fresh).errorLine, 0);
    EXPECT_EQ(read, settings);
}

// The broker's address, node and password file are three more lines; the password itself has no
// line at all.
TEST(SettingsFileTest, MqttLinesFollowTheOthersAndReadBack) {
    ActiveValues active;
    active.activeTolerance = 20;
    active.activeRepeatDelayMs = 250;
    Settings settings = SampleSettings();
    settings.keySender = "XTEST";
    settings.mqttAddress = "mqtts://alice@broker.lan:8884";
    settings.mqttNode = "living-room";
    settings.mqttPasswordFile = "/etc/zembrix/mqtt-password";
    const std::string text = FormatSettings(settings, active);
    EXPECT_EQ(text, std::string(kWrittenFile) +
                        "KEY_SENDER = XTEST\r\n"
                        "MQTT = mqtts://alice@broker.lan:8884\r\n"
                        "MQTT_NODE = living-room\r\n"
                        "MQTT_PASSWORD_FILE = /etc/zembrix/mqtt-password\r\n");

    ActiveValues fresh;
    Settings read = DefaultSettings(fresh);
    EXPECT_EQ(ParseSettings("[startup]\nVERSION = 1.0\nmqtt = mqtt://bob@10.0.0.2\nMqtt_Node=Bedroom\n", read,
                            fresh)
                  .errorLine,
              0);
    EXPECT_EQ(read.mqttAddress, "mqtt://bob@10.0.0.2");
    EXPECT_EQ(read.mqttNode, "Bedroom");
    read = DefaultSettings(fresh);
    EXPECT_EQ(ParseSettings(text, read, fresh).errorLine, 0);
    EXPECT_EQ(read, settings);
}

TEST(SettingsFileTest, CleanUpLearnedSignalsIsWrittenOnlyWhenOff) {
    ActiveValues active;
    active.activeTolerance = 20;
    active.activeRepeatDelayMs = 250;
    Settings settings = SampleSettings();
    settings.cleanUpLearnedSignals = false;
    const std::string text = FormatSettings(settings, active);
    EXPECT_EQ(text, std::string(kWrittenFile) + "CLEAN_UP_LEARNED_SIGNALS = NO\r\n");
    ActiveValues fresh;
    Settings read = DefaultSettings(fresh);
    EXPECT_EQ(ParseSettings(text, read, fresh).errorLine, 0);
    EXPECT_EQ(read, settings);
    EXPECT_FALSE(fresh.activeCleanUpLearnedSignals);
}

TEST(SettingsFileTest, NoChoiceWritesEmptyPortAndSignal) {
    ActiveValues active;
    std::string text = FormatSettings(DefaultSettings(active), active);
    EXPECT_NE(text.find("\r\nPORT = \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSIGNAL = \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nPARALLEL_PORT_ADDRESS   = 0x378\r\n"), std::string::npos);
}

struct ParseCase {
    const char* name;
    std::string text;
    Settings expected;
    CapturePort capture;
    int errorLine;
};

Settings With(void (*change)(Settings&)) {
    Settings settings;
    change(settings);
    return settings;
}

TEST(SettingsFileTest, ReaderCases) {
    const std::string head = "[STARTUP]\nVERSION = 1.0\n";
    const ParseCase cases[] = {
        {"comments and blanks before the section",
         "# comment\n\n  \n[startup]\r\nVERSION=1.0\r\nPORT = COM3\r\n",
         With([](Settings& s) { s.portName = 2; }),
         {"COM3", 0x20, {}},
         0},
        {"comment inside the section stops at its line",
         "[STARTUP]\nVERSION = 1.0\nPORT = COM2\n# comment\nSIGNAL = CTS\n",
         With([](Settings& s) { s.portName = 1; }),
         {"COM2", 0x20, {}},
         4},
        {"keys before the version line are ignored",
         "[STARTUP]\nPORT = COM3\nVERSION = 1.0\nSIGNAL = DSR\n",
         With([](Settings& s) { s.signalLine = 1; }),
         {"COM1", 0x10, {}},
         0},
        {"missing version", "[STARTUP]\nPORT = COM3\nSIGNAL = CTS\n", Settings{}, {"COM1", 0x20, {}}, 0},
        {"other version", "[STARTUP]\nVERSION = 2.0\nPORT = COM3\n", Settings{}, {"COM1", 0x20, {}}, 0},
        {"lower-case key, no blanks",
         head + "error_tolerance=20\n",
         With([](Settings& s) { s.errorTolerance = 20; }),
         {"COM1", 0x20, {}},
         0},
        {"blanks inside a value are removed",
         head + "PORT = COM 2\n",
         With([](Settings& s) { s.portName = 1; }),
         {"COM2", 0x20, {}},
         0},
        {"tabs are removed",
         head + "\tSIGNAL\t=\tdsr\t\n",
         With([](Settings& s) { s.signalLine = 1; }),
         {"COM1", 0x10, {}},
         0},
        {"quoted value keeps its quotes", head + "PORT = \"COM2\"\n", Settings{}, {"COM1", 0x20, {}}, 0},
        {"empty values keep the previous ones",
         head + "ERROR_TOLERANCE = 12\nERROR_TOLERANCE =\nREPEAT_DELAY=\n",
         With([](Settings& s) { s.errorTolerance = 12; }),
         {"COM1", 0x20, {}},
         0},
        {"unknown keys and values",
         head + "COLOUR = RED\nPORT = COM9\nSIGNAL = RI\n",
         Settings{},
         {"COM1", 0x20, {}},
         0},
        {"last line without a line break",
         head + "MINIMIZE_TO_SYSTEM_TRAY = yes",
         With([](Settings& s) { s.minimizeToTray = true; }),
         {"COM1", 0x20, {}},
         0},
        {"leading integer of a value",
         head + "REPEAT_DELAY = 300ms\nERROR_TOLERANCE = abc\n",
         With([](Settings& s) {
             s.repeatDelayMs = 300;
             s.errorTolerance = 0;
         }),
         {"COM1", 0x20, {}},
         0},
        {"non-UTF-8 bytes and a very long line",
         head + "\xFF\xFE=\x80\n" + std::string(100000, 'A') + "=1\nPORT=COM4\n",
         With([](Settings& s) { s.portName = 3; }),
         {"COM4", 0x20, {}},
         0},
        {"line without equals sign before the section is ignored",
         "garbage\n[STARTUP]\nVERSION=1.0\nbad line\n",
         Settings{},
         {"COM1", 0x20, {}},
         4},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveValues active;
        Settings settings;
        SettingsParseResult result = ParseSettings(c.text, settings, active);
        EXPECT_EQ(settings, c.expected);
        EXPECT_EQ(result.capture, c.capture);
        EXPECT_EQ(result.errorLine, c.errorLine);
        EXPECT_EQ(active.activeTolerance, c.expected.errorTolerance);
    }
}

TEST(SettingsFileTest, HexAddressReading) {
    struct Case {
        const char* text;
        uint16_t value;
    };
    for (Case c : {Case{"0x278", 0x278}, Case{"278", 0x278}, Case{"  0X3bc", 0x3BC}, Case{"", 0},
                   Case{"zz", 0}, Case{"12345", 0x2345}, Case{"-1", 0xFFFF}, Case{"378h", 0x378}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHexAddress(c.text), c.value);
    }
}

class SettingsFolderTest : public ::testing::Test {
  protected:
    SettingsFolderTest() {
        hooks.startCapture = [this](const CapturePort& port) { started.push_back(port); };
        hooks.activeCapture = [this] { return inForce; };
        hooks.debugMode = [this] { return debugOn; };
        hooks.enableDebugMode = [this](const std::string& path) {
            debugLogPath = path;
            debugOn = true;
            return true;
        };
    }
    std::string IniPath() const { return folder.File("Zembrix.ini"); }

    TempFolder folder;
    RecordingMessageSink sink;
    SettingsHooks hooks;
    std::vector<CapturePort> started;
    CapturePort inForce;
    bool debugOn = false;
    std::string debugLogPath;
    ActiveValues active;
};

TEST_F(SettingsFolderTest, MissingFileStartsCaptureOnComOneSilently) {
    Settings settings = DefaultSettings(active);
    ReadSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(started, (std::vector<CapturePort>{CapturePort{"COM1", 0x20, {}}}));
    EXPECT_EQ(settings, DefaultSettings(active));
}

TEST_F(SettingsFolderTest, BadLineIsReportedAndCaptureStillStarts) {
    folder.Write("Zembrix.ini", "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\nnonsense\r\nPORT = COM3\r\n");
    Settings settings;
    ReadSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"ini file has error at line no 4"});
    EXPECT_EQ(started, (std::vector<CapturePort>{CapturePort{"COM2", 0x20, {}}}));
}

TEST_F(SettingsFolderTest, SavingOnlyTheToleranceUsesItAtOnce) {
    Settings settings;
    settings.portName = 0;
    settings.signalLine = 0;
    settings.errorTolerance = 40;
    settings.repeatDelayMs = 700;
    settings.parallelPortAddressText = "0x278";
    EXPECT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kSaved);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Configurations Saved!"});
    EXPECT_EQ(active.activeTolerance, 40);
    EXPECT_EQ(active.activeRepeatDelayMs, 700);
    EXPECT_EQ(active.activeParallelPortAddress, 0x278);
    EXPECT_EQ(folder.Read("Zembrix.ini"), FormatSettings(settings, active));
}

TEST_F(SettingsFolderTest, ChangedPortOrLineAsksForARestart) {
    struct Case {
        int32_t port;
        int32_t line;
    };
    for (Case c : {Case{1, 0}, Case{0, 1}, Case{Settings::kNoChoice, 0}, Case{0, Settings::kNoChoice}}) {
        SCOPED_TRACE(c.port * 10 + c.line);
        sink.Clear();
        Settings settings;
        settings.portName = c.port;
        settings.signalLine = c.line;
        EXPECT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks),
                  SaveSettingsOutcome::kSavedNeedsRestart);
        EXPECT_EQ(sink.texts(),
                  std::vector<std::string>{
                      "Configurations Saved! Please restart Zembrix to take changes into effect"});
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(SettingsFolderTest, ToleranceOutOfRangeChangesNothing) {
    folder.Write("Zembrix.ini", "old");
    Settings settings;
    settings.errorTolerance = 101;
    settings.repeatDelayMs = 1;
    EXPECT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kInvalid);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{kToleranceRangeMessage});
    EXPECT_EQ(active.activeTolerance, 35);
    EXPECT_EQ(active.activeRepeatDelayMs, 500);
    EXPECT_EQ(folder.Read("Zembrix.ini"), "old");
}

TEST_F(SettingsFolderTest, HiddenCombinationSwitchesTheDebugLogOnOnce) {
    Settings settings;
    settings.portName = 0;
    settings.signalLine = 0;
    settings.errorTolerance = 94;
    settings.repeatDelayMs = 86420137;
    SaveSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"Debug mode enabled", "Configurations Saved!"}));
    EXPECT_TRUE(debugOn);
    EXPECT_EQ(debugLogPath, folder.File("Zembrix_Debug.txt"));
    EXPECT_EQ(active.activeTolerance, 35);
    EXPECT_EQ(active.activeRepeatDelayMs, 500);
    std::string written = folder.Read("Zembrix.ini");
    EXPECT_NE(written.find("ERROR_TOLERANCE  = 35\r\n"), std::string::npos);
    EXPECT_NE(written.find("REPEAT_DELAY   = 500\r\n"), std::string::npos);

    // Once on, the same numbers are ordinary values.
    sink.Clear();
    SaveSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Configurations Saved!"});
    EXPECT_EQ(active.activeTolerance, 94);
    EXPECT_EQ(active.activeRepeatDelayMs, 86420137);
}

TEST_F(SettingsFolderTest, DebugLogThatCannotBeCreatedIsReported) {
    hooks.enableDebugMode = [](const std::string&) { return false; };
    Settings settings;
    settings.errorTolerance = 94;
    settings.repeatDelayMs = 86420137;
    SaveSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_EQ(sink.texts().front(), kDebugLogFailedMessage);
}

TEST_F(SettingsFolderTest, UnwritableFileIsReportedAndValuesStayActive) {
    Settings settings;
    settings.errorTolerance = 50;
    settings.parallelPortAddressText = "0x3BC";
    EXPECT_EQ(SaveSettings(folder.File("missing/Zembrix.ini"), settings, active, sink, hooks),
              SaveSettingsOutcome::kWriteFailed);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to save settings to the ini file"});
    EXPECT_EQ(active.activeTolerance, 50);
    EXPECT_EQ(active.activeParallelPortAddress, 0x3BC);
}

// A settings file that exists but cannot be read (a folder in its place: the tests run as root, for
// whom no permission is denied) is reported; the page then holds defaults, and saving them would
// replace every setting the user has, so the save is refused and the file left as it is.
TEST_F(SettingsFolderTest, UnreadableFileIsReportedAndNeverSavedOver) {
    std::filesystem::create_directory(IniPath());
    Settings settings = DefaultSettings(active);
    ReadSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to read " + IniPath() + ": Is a directory"});
    EXPECT_EQ(settings.readFailure, "Is a directory");
    EXPECT_EQ(started.size(), 1u);

    sink.Clear();
    settings.errorTolerance = 20;
    EXPECT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kRefused);
    EXPECT_EQ(sink.texts(),
              std::vector<std::string>{"Not saved: " + IniPath() +
                                       " could not be read (Is a directory), so it is left as it is"});
    EXPECT_TRUE(std::filesystem::is_directory(IniPath()));
    EXPECT_EQ(active.activeTolerance, 35);
}

// A write-protected settings file is not replaced, also for root.
TEST_F(SettingsFolderTest, WriteProtectedFileIsNotReplaced) {
    folder.Write("Zembrix.ini", "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\n");
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    Settings settings = DefaultSettings(active);
    ReadSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kRefused);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to write " + IniPath() + ": Permission denied"});
    EXPECT_EQ(folder.Read("Zembrix.ini"), "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\n");
}

// Each extra line checks its value. One that is not taken is told once, with the line and what is used
// instead, and a save writes the line back byte for byte while its setting still holds that value.
TEST_F(SettingsFolderTest, ExtraLinesWithBadValuesAreToldAndKeptByteForByte) {
    const std::string fixed = std::string(kWrittenFile);
    const std::string bad =
        "END_OF_CODE_FRAMING = MAYBE\r\n"
        "KEY_SENDER = BOGUS\r\n"
        "LIRCD_SOCKET =\r\n"
        "MQTT = broker.lan\r\n"
        "CLEAN_UP_LEARNED_SIGNALS = off\r\n"
        "LIRCD_RELEASE_EVENTS = 1\r\n";
    folder.Write("Zembrix.ini", fixed + bad);
    Settings settings = DefaultSettings(active);
    ReadSettings(IniPath(), settings, active, sink, hooks);
    ASSERT_EQ(sink.texts().size(), 1u) << "told once, in one message";
    EXPECT_EQ(
        sink.texts()[0],
        "Zembrix.ini line 29: \"END_OF_CODE_FRAMING = MAYBE\" is not YES or NO; NO is used instead, and the "
        "line is kept as it is\n"
        "Zembrix.ini line 30: \"KEY_SENDER = BOGUS\" is not AUTO, XTEST or UINPUT; nothing is used instead, "
        "and the line is kept as it is\n"
        "Zembrix.ini line 31: \"LIRCD_SOCKET =\" is not a value; nothing is used instead, and the line is "
        "kept "
        "as it is\n"
        "Zembrix.ini line 32: \"MQTT = broker.lan\" is not an address mqtt://HOST or mqtts://HOST; nothing "
        "is "
        "used instead, and the line is kept as it is");
    EXPECT_FALSE(settings.endOfCodeFraming);
    EXPECT_EQ(settings.keySender, "");
    EXPECT_FALSE(settings.cleanUpLearnedSignals) << "off means off";
    EXPECT_FALSE(active.activeCleanUpLearnedSignals);
    EXPECT_TRUE(settings.lircdReleaseEvents);

    // A save writes the lines that were not taken as they were; the understood ones in their own words.
    sink.Clear();
    inForce = started.back();
    ASSERT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kSaved);
    EXPECT_EQ(folder.Read("Zembrix.ini"), fixed +
                                              "KEY_SENDER = BOGUS\r\n"
                                              "END_OF_CODE_FRAMING = MAYBE\r\n"
                                              "LIRCD_SOCKET =\r\n"
                                              "LIRCD_RELEASE_EVENTS = YES\r\n"
                                              "MQTT = broker.lan\r\n"
                                              "CLEAN_UP_LEARNED_SIGNALS = NO\r\n");

    // A setting changed since replaces its kept line.
    settings.endOfCodeFraming = true;
    ASSERT_EQ(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kSaved);
    EXPECT_NE(folder.Read("Zembrix.ini").find("END_OF_CODE_FRAMING = YES\r\n"), std::string::npos);
    EXPECT_EQ(folder.Read("Zembrix.ini").find("MAYBE"), std::string::npos);
}

// Every program starts from the same values: a save where no file was writes what the first start uses.
TEST_F(SettingsFolderTest, ASaveWithoutAFileWritesTheDefaultsInForce) {
    Settings settings = DefaultSettings(active);
    ReadSettings(IniPath(), settings, active, sink, hooks);
    EXPECT_EQ(settings.repeatDelayMs, kDefaultRepeatDelayMs);
    EXPECT_EQ(settings.errorTolerance, kDefaultTolerance);
    ASSERT_NE(SaveSettings(IniPath(), settings, active, sink, hooks), SaveSettingsOutcome::kInvalid);
    EXPECT_NE(folder.Read("Zembrix.ini").find("REPEAT_DELAY   = 500\r\n"), std::string::npos);
    EXPECT_NE(folder.Read("Zembrix.ini").find("ERROR_TOLERANCE  = 35\r\n"), std::string::npos);
    EXPECT_EQ(active.activeRepeatDelayMs, 500);
}

}  // namespace
}  // namespace zembrix::model
