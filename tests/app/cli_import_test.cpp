#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../model/temp_folder.h"
#include "cli_run.h"
#include "cli_send.h"
#include "cli_storage.h"
#include "model/key_database.h"
#include "model/remote_definition_file.h"
#include "platform/lirc_transmitter.h"

namespace zembrix::app {
namespace {

using zembrix::testing::RunCli;
using zembrix::testing::TempFolder;

constexpr const char* kFlipper =
    "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 "
    "00\n"
    "command: 08 00 00 00\n#\nname: Vol up\ntype: raw\nfrequency: 36000\nduty_cycle: 0.33\n"
    "data: 900 900 1800 900 900 45000\n#\nname: KEY_NAME\ntype: parsed\nprotocol: RC5\naddress: 00 00 00 00\n"
    "command: 01 00 00 00\n#\nname: Twin\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
    "command: 08 00 00 00\nname: Bad\ntype: parsed\nprotocol: NEC\naddress: 00 01 00 00\ncommand: 00 00 00 "
    "00\n";

// The mode2 recording of a held NEC button: the code, then repeat frames.
std::string HeldNecMode2() {
    std::string text = "space 1000000\npulse 9000\nspace 4500\n";
    const uint32_t bits = 0x04 | 0xFB << 8 | 0x09 << 16 | 0xF6u << 24;
    for (int i = 0; i < 32; ++i)
        text += "pulse 560\nspace " + std::to_string((bits >> i) & 1 ? 1690 : 560) + "\n";
    text +=
        "pulse 560\nspace 40000\npulse 9000\nspace 2250\npulse 560\nspace 96000\npulse 9000\nspace "
        "2250\npulse 560\n";
    return text;
}

TEST(CliImportTest, AddsKeysAfterTheLearnedOnesWithAReportPerFile) {
    TempFolder folder;
    model::KeyDatabase db;
    db.AppendKey("Power", {300, 300, 300});
    folder.Write("Remote.dat", model::FormatRemoteDefinitions(db));
    folder.Write("tv.ir", kFlipper);
    folder.Write("Mute key.mode2", HeldNecMode2());

    auto run =
        RunCli(ImportCommand, {folder.File("tv.ir"), folder.File("Mute key.mode2"), "--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out,
              folder.File("tv.ir") +
                  " (Flipper IR file):\n"
                  "    line 4: Power added as Power_2\n"
                  "    line 10: Vol up added as Vol_up\n"
                  "    line 16: KEY_NAME not added: Key Name must not be REMOTE_BEGINS, REMOTE_ENDS or "
                  "KEY_NAME: these words mark the keys in Remote.dat\n"
                  "    line 22: Twin skipped: identical to Power_2\n"
                  "    line 30: not understood: \"Bad\": cannot encode NEC 0x100 / 0x00; expected an "
                  "address and a command that fit NEC\n" +
                  folder.File("Mute key.mode2") + " (mode2 text):\n    line 2: Mute key added as Mute_key\n");
    const auto keys = nlohmann::json::parse(RunCli(ShowCommand, {"--dir", folder.path()}).out)["keys"];
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0]["name"], "Power");
    EXPECT_FALSE(keys[0].contains("protocol"));
    EXPECT_EQ(keys[1]["protocol"], "NEC");
    EXPECT_EQ(keys[1]["address"], 4);
    EXPECT_EQ(keys[1]["command"], 8);
    EXPECT_EQ(keys[2]["samples"], (std::vector<uint32_t>{900, 900, 1800, 900, 900}));
    EXPECT_EQ(keys[3]["name"], "Mute_key");
    EXPECT_EQ(keys[3]["command"], 9);
    EXPECT_EQ(keys[3]["samples"].size() % 2, 1u);
    EXPECT_EQ(folder.Read("Carriers.txt"), "Vol_up 36000\n");
}

TEST(CliImportTest, AnUnreadableOrUnknownFileChangesNothing) {
    TempFolder folder;
    folder.Write("Remote.dat", model::FormatRemoteDefinitions({{"Power", {300, 300, 300}}}));
    const std::string before = folder.Read("Remote.dat");
    folder.Write("tv.ir", kFlipper);
    folder.Write("notes.txt", "buy milk\n");
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {folder.File("missing.ir"), "missing.ir: cannot be read: no such file\n"},
        {folder.File("notes.txt"), "notes.txt: not a remote file"},
        {folder.path(), "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto run = RunCli(ImportCommand, {folder.File("tv.ir"), c.file, "--dir", folder.path()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("nothing was imported"), std::string::npos);
        EXPECT_EQ(folder.Read("Remote.dat"), before);
        EXPECT_FALSE(folder.Exists("Carriers.txt"));
    }
    EXPECT_EQ(RunCli(ImportCommand, {"--dir", folder.path()}).exitCode, 2);
}

// A run that adds no key says so and why, and fails; so does one that finds only keys it has.
TEST(CliImportTest, ARunThatAddsNoKeySaysWhyAndFails) {
    TempFolder folder;
    folder.Write("tv.ir", kFlipper);
    ASSERT_EQ(RunCli(ImportCommand, {folder.File("tv.ir"), "--dir", folder.path()}).exitCode, 0);
    const std::string before = folder.Read("Remote.dat");
    auto again = RunCli(ImportCommand, {folder.File("tv.ir"), "--dir", folder.path()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.out.find("No keys imported from " + folder.File("tv.ir") +
                             ": 3 buttons identical to keys, 1 button refused, 1 entry not understood\n"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(folder.Read("Remote.dat"), before);

    // A remote of lirc-compat-remotes for a driver that decodes codes itself has no timing.
    const std::string avc = "/usr/share/lirc/remotes/adaptec/lircd.conf.AVC-2410";
    if (!std::ifstream(avc)) GTEST_SKIP() << avc << " missing (make deps installs lirc-compat-remotes)";
    auto none = RunCli(ImportCommand, {avc, "--dir", folder.path()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.out.find("    line 12: not understood: remote \"AVC-2410\": it has no \"one\" timing"),
              std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("its 29 buttons are left out\nNo keys imported from " + avc +
                            ": 1 entry not understood (line 12: remote \"AVC-2410\""),
              std::string::npos)
        << none.out;
}

TEST(CliImportTest, ImportedKeysGetTheConflictWarningsOfLearnedOnes) {
    TempFolder folder;
    folder.Write("Remote.dat", model::FormatRemoteDefinitions({{"Short", {900, 900, 1800}}}));
    folder.Write("codes.txt", "Long 0000 006D 0003 0000 0022 0022 0022 0022 0044 0022\n");
    auto run = RunCli(ImportCommand, {folder.File("codes.txt"), "--dir", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("warning: Pressing Long may be recognised as Short"), std::string::npos)
        << run.out;
}

TEST(CliExportTest, WritesEveryKeyAsFlipperOrLircdAndReadsBack) {
    TempFolder folder;
    folder.Write("tv.ir", kFlipper);
    ASSERT_EQ(RunCli(ImportCommand, {folder.File("tv.ir"), "--dir", folder.path()}).exitCode, 0);
    const std::string shown = RunCli(ShowCommand, {"--dir", folder.path()}).out;
    for (const char* format : {"flipper", "lircd"}) {
        SCOPED_TRACE(format);
        auto run =
            RunCli(ExportCommand, {"--format", format, "--dir", folder.path(), "-o", folder.File("out")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Imported into an empty folder, the export gives the same keys back.
        TempFolder again;
        ASSERT_EQ(RunCli(ImportCommand, {folder.File("out"), "--dir", again.path()}).exitCode, 0);
        EXPECT_EQ(RunCli(ShowCommand, {"--dir", again.path()}).out, shown);
    }
    EXPECT_NE(folder.Read("out").find("frequency    36000"), std::string::npos);
    EXPECT_EQ(RunCli(ExportCommand, {"--format", "pronto", "-o", folder.File("x")}).exitCode, 2);
    EXPECT_EQ(
        RunCli(ExportCommand, {"--format", "lircd", "--dir", folder.path(), "-o", folder.File("no/such/x")})
            .exitCode,
        1);
}

// A key whose name lircd.conf cannot carry is written under one it can, and says so; read back,
// every key has its own code and none is glued onto the key before it.
TEST(CliExportTest, LircdNamesAreMadeCarriableAndReadBackApart) {
    TempFolder folder;
    const std::vector<uint32_t> volume = {900, 450, 560, 450, 560};
    const std::vector<uint32_t> treble = {900, 450, 560, 1690, 560, 450, 560};
    folder.Write("Remote.dat", model::FormatRemoteDefinitions({{"VOL-", volume}, {"#_Treble", treble}}));
    auto run = RunCli(ExportCommand, {"--format", "lircd", "--dir", folder.path(), "-o", folder.File("out")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "#_Treble written as __Treble: lircd.conf names hold no blanks or control characters and start "
              "with no '#'\n2 keys written to " +
                  folder.File("out") + "\n");
    TempFolder again;
    ASSERT_EQ(RunCli(ImportCommand, {folder.File("out"), "--dir", again.path()}).exitCode, 0);
    const auto keys = nlohmann::json::parse(RunCli(ShowCommand, {"--dir", again.path()}).out)["keys"];
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["name"], "VOL-");
    EXPECT_EQ(keys[0]["samples"], volume);
    EXPECT_EQ(keys[1]["name"], "__Treble");
    EXPECT_EQ(keys[1]["samples"], treble);
}

// Records what would be sent.
class RecordingTransmitter : public platform::IrTransmitter {
  public:
    explicit RecordingTransmitter(std::vector<std::pair<std::vector<uint32_t>, uint32_t>>& sent)
        : sent_(sent) {}
    bool Send(const std::vector<uint32_t>& durations, uint32_t carrierHz, std::string&) override {
        sent_.emplace_back(durations, carrierHz);
        return true;
    }

  private:
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>>& sent_;
};

TEST(CliSendTest, SendsTheKeyAtItsCarrierTheGivenNumberOfTimes) {
    TempFolder folder;
    folder.Write("tv.ir", kFlipper);
    ASSERT_EQ(RunCli(ImportCommand, {folder.File("tv.ir"), "--dir", folder.path()}).exitCode, 0);
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>> sent;
    std::string openedPath;
    auto send = [&](const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
        return SendCommand(args, out, err, [&](const std::string& path, std::string&) {
            openedPath = path;
            return std::make_unique<RecordingTransmitter>(sent);
        });
    };
    auto run = RunCli(send, {"Vol_up", "--dir", folder.path(), "--repeat", "3", "--device", "/dev/lirc7"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(openedPath, "/dev/lirc7");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, (std::vector<uint32_t>{900, 900, 1800, 900, 900}));
    EXPECT_EQ(sent[0].second, 36000u);
    sent.clear();
    EXPECT_EQ(RunCli(send, {"Power_2", "--dir", folder.path()}).exitCode, 1);  // no such key
    EXPECT_EQ(RunCli(send, {"Power", "--dir", folder.path()}).exitCode, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, 38000u);
    EXPECT_EQ(openedPath, kDefaultTransmitter);
    for (const char* repeat : {"0", "x", "1000"})
        EXPECT_EQ(RunCli(send, {"Power", "--dir", folder.path(), "--repeat", repeat}).exitCode, 2);
}

TEST(CliSendTest, ADeviceThatCannotSendSaysSo) {
    TempFolder folder;
    folder.Write("tv.ir", kFlipper);
    ASSERT_EQ(RunCli(ImportCommand, {folder.File("tv.ir"), "--dir", folder.path()}).exitCode, 0);
    folder.Write("plain", "");
    struct Case {
        std::string device;
        std::string says;
    };
    const Case cases[] = {
        {folder.File("plain"), folder.File("plain") + " is not a lirc device"},
        {"/dev/ptmx", "/dev/ptmx is not a lirc device"},
        {folder.File("none"), "cannot open " + folder.File("none") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        auto run = RunCli(
            [](const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
                return SendCommand(args, out, err, [](const std::string& path, std::string& error) {
                    return std::unique_ptr<platform::IrTransmitter>(
                        platform::LircTransmitter::Open(path, error));
                });
            },
            {"Power", "--dir", folder.path(), "--device", c.device});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "zembrix-cli: " + c.says + "\n");
    }
}

}  // namespace
}  // namespace zembrix::app
