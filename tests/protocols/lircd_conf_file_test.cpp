#include "protocols/lircd_conf_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocols/ir_protocol.h"

namespace zembrix::protocols {
namespace {

// Hand-written remotes covering the parts of a coded remote: header, plead, pre/post data with
// their pulse/space, ptrail, foot, REVERSE, CONST_LENGTH, bi-phase RC5 and RC6 with rc6_mask,
// toggle masks, several codes on one button.
const char* const kRemotes[] = {
    R"(begin remote
  name  necish
  bits 16
  flags SPACE_ENC|CONST_LENGTH
  eps 30
  aeps 100
  header 9000 4500
  one 560 1690
  zero 560 560
  ptrail 560
  repeat 9000 2250
  pre_data_bits 16
  pre_data 0x20DF
  gap 108000
  toggle_bit_mask 0x0
  frequency 38000
  begin codes
    KEY_POWER 0x10EF
    KEY_MUTE 0x906F
    KEY_TWO 0x10EF 0x906F
  end codes
end remote
)",
    R"(begin remote
  name rc5tv
  bits 13
  flags RC5|CONST_LENGTH
  eps 30
  aeps 100
  one 889 889
  zero 889 889
  plead 889
  pre_data_bits 0
  gap 113792
  toggle_bit_mask 0x800
  frequency 36000
  begin codes
    KEY_POWER 0x100C
    KEY_1 0x1001
  end codes
end remote
)",
    R"(begin remote
  name mceish
  bits 16
  flags RC6|CONST_LENGTH
  eps 30
  aeps 100
  header 2667 889
  one 444 444
  zero 444 444
  pre_data_bits 21
  pre_data 0x37FF0
  gap 105000
  toggle_bit_mask 0x8000
  rc6_mask 0x100000000
  begin codes
    KEY_POWER 0x7BF3
    KEY_OK 0x7BDD
  end codes
end remote
)",
    R"(begin remote
  name oddities
  bits 8
  flags SPACE_ENC|REVERSE
  header 3400 1700
  one 430 1290
  zero 430 430
  plead 430
  pre_data_bits 4
  pre_data 0xA
  pre 430 2000
  post_data_bits 4
  post_data 0x5
  post 430 3000
  ptrail 430
  foot 430 5000
  gap 74000
  begin codes
    KEY_A 0x3C
    KEY_B 0x81
  end codes
end remote
)",
    R"(begin remote
  name shifty
  bits 12
  flags SHIFT_ENC
  header 2500 600
  one 600 600
  zero 600 600
  ptrail 600
  gap 40000
  begin codes
    KEY_X 0x5A5
  end codes
end remote
)",
};

// What irsimsend sends for `key` of `conf`, less the gap after it.
std::optional<Durations> IrsimsendOutput(const std::string& conf, const std::string& key) {
    char pattern[] = "/tmp/zembrix-irsim-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return std::nullopt;
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "remote.conf") << conf;
    const std::string command = "cd " + dir.string() + " && XDG_CACHE_HOME=" + dir.string() +
                                " timeout 20 irsimsend -k " + key + " remote.conf >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(dir / "simsend.out");
    Durations durations;
    std::string word;
    uint32_t value = 0;
    while (in >> word >> value) durations.push_back(value);
    std::filesystem::remove_all(dir);
    if (status != 0 || durations.empty()) return std::nullopt;
    if (durations.size() % 2 == 0) durations.pop_back();
    return durations;
}

TEST(LircdConfFileTest, CodedRemotesSendWhatLircSends) {
    if (std::system("command -v irsimsend >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "irsimsend (lirc) not installed";
    for (const char* conf : kRemotes) {
        const RemoteFileContents contents = ReadLircdConf(conf);
        EXPECT_TRUE(contents.problems.empty()) << conf << contents.problems[0].text;
        ASSERT_FALSE(contents.buttons.empty()) << conf;
        for (const ImportedSignal& signal : contents.buttons) {
            SCOPED_TRACE(signal.name + " of\n" + conf);
            const std::optional<Durations> lirc = IrsimsendOutput(conf, signal.name);
            ASSERT_TRUE(lirc.has_value());
            EXPECT_EQ(signal.durations, *lirc);
        }
    }
}

TEST(LircdConfFileTest, CodedButtonsDecodeAsTheirProtocol) {
    const RemoteFileContents nec = ReadLircdConf(kRemotes[0]);
    ASSERT_GE(nec.buttons.size(), 1u);
    EXPECT_EQ(Decode(nec.buttons[0].durations)->code, (IrCode{"NEC", 0x04, 0x08}));
    EXPECT_EQ(nec.buttons[0].carrier, 38000u);
    EXPECT_EQ(nec.buttons[0].line, 18);
    const RemoteFileContents rc5 = ReadLircdConf(kRemotes[1]);
    ASSERT_GE(rc5.buttons.size(), 1u);
    EXPECT_EQ(Decode(rc5.buttons[0].durations)->code, (IrCode{"RC5", 0x00, 0x0C}));  // toggle flipped
    EXPECT_EQ(rc5.buttons[0].carrier, 36000u);
}

TEST(LircdConfFileTest, RawRemotesAndDamageAreReportedByLine) {
    const char* conf = R"(# a learned remote
begin remote
  name  learned
  flags RAW_CODES
  eps 30
  gap 100000
  begin raw_codes
    name Power
      9000 4500 560 560
      560
    name Broken
      9000 x12 560
    name Empty
  end raw_codes
end remote
stray line
begin remote
  name coded
  bits 99
  one 1 1
  zero 1 1
  begin codes
    KEY_A 0x1
    KEY_B nope
  end codes
)";
    const RemoteFileContents contents = ReadLircdConf(conf);
    ASSERT_EQ(contents.buttons.size(), 1u);
    EXPECT_EQ(contents.buttons[0].name, "Power");
    EXPECT_EQ(contents.buttons[0].durations, (Durations{9000, 4500, 560, 560, 560}));
    EXPECT_EQ(contents.buttons[0].line, 8);
    std::vector<int> lines;
    for (const ImportProblem& problem : contents.problems) lines.push_back(problem.line);
    // x12, Broken refused, Empty, the stray line, KEY_B, no "end remote", the remote (99 bits).
    EXPECT_EQ(lines, (std::vector<int>{12, 11, 13, 16, 24, 17, 17})) << contents.problems[0].text;
}

// The button names lircd itself reads from `conf` for remote `remote`, as `irsend LIST` lists them;
// nothing when lircd is not installed or does not start.
std::optional<std::vector<std::string>> LircdButtonNames(const std::string& conf, const std::string& remote) {
    if (std::system("command -v lircd >/dev/null 2>&1 && command -v irsend >/dev/null 2>&1") != 0)
        return std::nullopt;
    char pattern[] = "/tmp/zembrix-lircd-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return std::nullopt;
    const std::string dir = pattern;
    std::ofstream(dir + "/remote.conf") << conf;
    const std::string command = "cd " + dir + " && { lircd -n -H default -d /dev/null -o " + dir +
                                "/sock -P " + dir + "/pid -L " + dir +
                                "/log -O /dev/null remote.conf & echo $! > lircd.pid; } && for i in $(seq "
                                "50); do [ -S sock ] && break; "
                                "sleep 0.1; done; timeout 10 irsend -d " +
                                dir + "/sock LIST " + remote + " '' > list 2>&1; kill $(cat lircd.pid)";
    std::system(command.c_str());
    std::ifstream in(dir + "/list");
    std::vector<std::string> names;
    // "0000000000000001 KEY_A" per button; anything else is an error of lircd's.
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string code;
        std::string name;
        if (!(words >> code >> name) || code.size() != 16 ||
            code.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        names.push_back(name);
    }
    std::filesystem::remove_all(dir);
    if (names.empty()) return std::nullopt;
    return names;
}

std::vector<std::string> NamesOf(const RemoteFileContents& contents) {
    std::vector<std::string> names;
    for (const ImportedSignal& button : contents.buttons) names.push_back(button.name);
    return names;
}

// '#' first on a line is a comment; elsewhere it starts a name (the hash key) or, after a code, a
// comment. lircd is the judge.
TEST(LircdConfFileTest, CommentsAndHashNamesAreReadAsLircdReadsThem) {
    const std::string conf = R"(begin remote
  name  hashes
  bits 16
  flags SPACE_ENC
  header 9000 4500
  one 560 1690
  zero 560 560
  ptrail 560
  gap 108000
  begin codes
#KEY_OFF  0x0006
    KEY_A   0x0001   # trailing comment
    #       0x0002
    #_UP    0x0003
    VOL#UP  0x0004
  end codes
end remote
begin remote
  name raw
  flags RAW_CODES
  gap 100000
  begin raw_codes
    name KEY_C
      900 450 560
    name #_Treble
      900 450 560 450 560
    name KEY_D
      900 450 560 450 560 450 560
  end raw_codes
end remote
)";
    const RemoteFileContents contents = ReadLircdConf(conf);
    EXPECT_TRUE(contents.problems.empty()) << contents.problems[0].text;
    const std::vector<std::string> names = NamesOf(contents);
    EXPECT_EQ(names,
              (std::vector<std::string>{"KEY_A", "#", "#_UP", "VOL#UP", "KEY_C", "#_Treble", "KEY_D"}));
    ASSERT_EQ(contents.buttons.size(), 7u);
    EXPECT_EQ(contents.buttons[5].durations, (Durations{900, 450, 560, 450, 560}));
    const std::optional<std::vector<std::string>> coded = LircdButtonNames(conf, "hashes");
    const std::optional<std::vector<std::string>> raw = LircdButtonNames(conf, "raw");
    if (!coded || !raw) GTEST_SKIP() << "lircd did not start (make deps installs lirc)";
    std::vector<std::string> lircd = *coded;
    lircd.insert(lircd.end(), raw->begin(), raw->end());
    EXPECT_EQ(names, lircd);
}

// What lircd refuses is passed over or reported by line, and a button whose name line is damaged
// never lends its durations to the one before it.
TEST(LircdConfFileTest, DamagedNameLinesGlueNoDurationsOntoAnotherButton) {
    const RemoteFileContents contents = ReadLircdConf(R"(begin remote
  name raw
  # an indented comment, which lircd would refuse
  flags RAW_CODES
  begin raw_codes
    name Before
      900 450 560
    name
      1000 1000 1000 1000 1000
    name After
      800 400 560
  end raw_codes
  begin codes
    # a comment line inside codes
  end codes
end remote
)");
    ASSERT_EQ(contents.buttons.size(), 2u);
    EXPECT_EQ(contents.buttons[0].durations, (Durations{900, 450, 560}));
    EXPECT_EQ(contents.buttons[1].name, "After");
    ASSERT_EQ(contents.problems.size(), 1u);
    EXPECT_EQ(contents.problems[0].line, 8);
    EXPECT_NE(contents.problems[0].text.find("expected \"name BUTTON\""), std::string::npos)
        << contents.problems[0].text;
}

// The MCE remote of lirc-compat-remotes has a "#" key: every button lircd reads is read, under the
// same name.
TEST(LircdConfFileTest, ARealRemoteWithAHashKeyReadsAsLircdReadsIt) {
    const char* const path = "/usr/share/lirc/remotes/mceusb/lircd.conf.mceusb";
    std::ifstream in(path);
    if (!in) GTEST_SKIP() << path << " missing (make deps installs lirc-compat-remotes)";
    std::stringstream text;
    text << in.rdbuf();
    const RemoteFileContents contents = ReadLircdConf(text.str());
    std::vector<std::string> names = NamesOf(contents);
    EXPECT_NE(std::find(names.begin(), names.end(), "#"), names.end());
    const std::optional<std::vector<std::string>> lircd = LircdButtonNames(text.str(), "mceusb");
    if (!lircd) GTEST_SKIP() << "lircd did not start (make deps installs lirc)";
    // The file's first remote is the one compared; more follow it.
    ASSERT_GE(names.size(), lircd->size());
    names.resize(lircd->size());
    EXPECT_EQ(names, *lircd);
}

// Names lircd.conf cannot carry are written so that it can, each once, and read back as written.
TEST(LircdConfFileTest, ExportWritesNamesLircdCanCarry) {
    const std::vector<ExportedKey> keys = {
        {"#_Treble", {900, 450, 560}, 0},  {"Vol up", {900, 450, 560, 450, 560}, 0},
        {"_Treble", {800, 400, 560}, 0},   {"", {700, 400, 560}, 0},
        {"Tab\there", {600, 400, 560}, 0}, {"#", {500, 400, 560}, 0},
        {"VOL#UP", {400, 400, 560}, 0}};
    const LircdExport exported = FormatLircdConf("zembrix", keys);
    const std::vector<std::pair<std::string, std::string>> renamed = {
        {"#_Treble", "__Treble"}, {"Vol up", "Vol_up"}, {"", "Key"}, {"Tab\there", "Tab_here"}, {"#", "_"}};
    EXPECT_EQ(exported.renamed, renamed);
    const RemoteFileContents back = ReadLircdConf(exported.text);
    EXPECT_TRUE(back.problems.empty()) << back.problems[0].text;
    const std::vector<std::string> names = NamesOf(back);
    EXPECT_EQ(names,
              (std::vector<std::string>{"__Treble", "Vol_up", "_Treble", "Key", "Tab_here", "_", "VOL#UP"}));
    ASSERT_EQ(back.buttons.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(back.buttons[i].durations, keys[i].durations);
    const std::optional<std::vector<std::string>> lircd = LircdButtonNames(exported.text, "zembrix");
    if (!lircd) GTEST_SKIP() << "lircd did not start (make deps installs lirc)";
    EXPECT_EQ(names, *lircd);
}

TEST(LircdConfFileTest, ExportedRawRemoteReadsBackAndIrsimsendAcceptsIt) {
    const std::vector<ExportedKey> keys = {{"Power", *Encode("NEC", 4, 8), 38000},
                                           {"Mute", {900, 900, 1800}, 0}};
    const std::string conf = FormatLircdConf("zembrix", keys).text;
    const RemoteFileContents back = ReadLircdConf(conf);
    ASSERT_EQ(back.buttons.size(), 2u);
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.buttons[0].durations, keys[0].durations);
    EXPECT_EQ(back.buttons[1].durations, keys[1].durations);
    if (std::system("command -v irsimsend >/dev/null 2>&1") != 0) return;
    EXPECT_EQ(IrsimsendOutput(conf, "Power"), keys[0].durations);
}

}  // namespace
}  // namespace zembrix::protocols
