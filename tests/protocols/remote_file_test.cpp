#include "protocols/remote_file.h"

#include <gtest/gtest.h>

#include "protocols/flipper_ir_file.h"
#include "protocols/ir_protocol.h"

namespace zembrix::protocols {
namespace {

struct Expected {
    std::string name;
    std::optional<IrCode> code;  // what the durations decode to; nothing: compare `durations`
    Durations durations;
    int line = 0;
    uint32_t carrier = 0;
};

struct FileCase {
    const char* what;
    const char* text;
    const char* format;
    std::vector<Expected> buttons;
    std::vector<int> problemLines;
};

// Small hand-written files of every format, whole and damaged.
const FileCase kFiles[] = {
    {"Flipper, parsed and raw",
     "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 "
     "00\n"
     "command: 08 00 00 00\n# \nname: Vol up\ntype: raw\nfrequency: 36000\nduty_cycle: 0.330000\n"
     "data: 900 900 1800 900 900 40000\n#\nname: Sony\ntype: parsed\nprotocol: SIRC\naddress: 01 00 00 00\n"
     "command: 15 00 00 00\n",
     "Flipper IR file",
     {{"Power", IrCode{"NEC", 4, 8}, {}, 4, 38000},
      {"Vol up", std::nullopt, {900, 900, 1800, 900, 900}, 10, 36000},
      {"Sony", IrCode{"SIRC", 1, 0x15}, {}, 16, 40000}},
     {}},
    {"Flipper, damaged entries",
     "Filetype: IR library file\r\nVersion: 1\r\nname: A\r\ntype: parsed\r\nprotocol: Morse\r\naddress: 01 "
     "00 00 00\r\n"
     "command: 01 00 00 00\r\nname: B\r\ntype: raw\r\ndata: 900 x 900\r\nname: C\r\ntype: parsed\r\n"
     "protocol: NEC\r\naddress: 1FF\r\ncommand: 00 00 00 00\r\ngarbage\r\nname: D\r\ntype: raw\r\ndata: 500 "
     "500 500\r\n",
     "Flipper IR file",
     {{"D", std::nullopt, {500, 500, 500}, 17, 0}},
     // The line of the field at fault: Morse, "x", garbage, 1FF.
     {5, 10, 16, 14}},
    {"Pronto with and without names",
     "Power: 0000 006D 0002 0000 0155 00AA 0015 0040\n0000 006D 0000 0001 0015 0040\nbad 0000 006D 0003 0000 "
     "0015\n"
     "just words\n",
     "Pronto hex",
     {{"Power", std::nullopt, {8967, 4470, 552}, 1, 38029}, {"remote", std::nullopt, {552}, 2, 38029}},
     {3, 4}},
    {"mode2 recording of two presses with a timeout",
     "space 3456789\npulse 9000\nspace 4500\npulse 560\ntimeout 125000\npulse 300\nspace 300000\n+560 -560 "
     "+560\n",
     "mode2 text",
     {{"remote", std::nullopt, {9000, 4500, 560, 125000, 300}, 2, 0},
      {"remote", std::nullopt, {560, 560, 560}, 8, 0}},
     {}},
    {"mode2 with a damaged line",
     "pulse 900\nspace 900\nsmurf 3\npulse 900\n",
     "mode2 text",
     {{"remote", std::nullopt, {900, 900, 900}, 1, 0}},
     {3}},
    {"ir-keytable TOML, scancodes and raw",
     "[[protocols]]\nname = \"tv\"\nprotocol = \"nec\"\nvariant = \"nec\"\n[protocols.scancodes]\n0x0408 = "
     "\"KEY_POWER\"\n0x7f12 = \"KEY_MUTE\" # comment\n[[protocols]]\nprotocol = "
     "\"rc5\"\n[protocols.scancodes]\n"
     "0x000c = \"KEY_SLEEP\"\n[[protocols]]\nprotocol = \"sony\"\nvariant = "
     "\"sony12\"\n[protocols.scancodes]\n"
     "0x010015 = \"KEY_STOP\"\n[[protocols]]\nprotocol = \"raw\"\n[[protocols.raw]]\nkeycode = \"KEY_RAW\"\n"
     "raw = \"+900 -900 +1800\"\n[[protocols.raw]]\nkeycode = \"KEY_BAD\"\nraw = \"+900 x\"\n"
     "[[protocols]]\nprotocol = \"xmp\"\n[protocols.scancodes]\n0x1 = \"KEY_X\"\n",
     "ir-keytable TOML",
     {{"KEY_POWER", IrCode{"NEC", 4, 8}, {}, 6, 38000},
      {"KEY_MUTE", IrCode{"NEC", 0x7F, 0x12}, {}, 7, 38000},
      {"KEY_SLEEP", IrCode{"RC5", 0, 0x0C}, {}, 11, 36000},
      {"KEY_STOP", IrCode{"SIRC", 1, 0x15}, {}, 16, 40000},
      {"KEY_RAW", std::nullopt, {900, 900, 1800}, 19, 0}},
     {24, 22, 28}},
};

TEST(RemoteFileTest, EveryFormatReadsItsButtonsAndReportsDamageByLine) {
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::optional<RemoteFileContents> contents = ReadRemoteFile(c.text, "remote", error);
        ASSERT_TRUE(contents.has_value()) << error;
        EXPECT_STREQ(contents->format, c.format);
        ASSERT_EQ(contents->buttons.size(), c.buttons.size());
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            const ImportedSignal& got = contents->buttons[i];
            const Expected& want = c.buttons[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.line, want.line);
            EXPECT_EQ(got.carrier, want.carrier);
            EXPECT_EQ(got.durations.size() % 2, 1u);
            if (want.code)
                EXPECT_EQ(Decode(got.durations)->code, *want.code);
            else
                EXPECT_EQ(got.durations, want.durations);
        }
        std::vector<int> lines;
        for (const ImportProblem& problem : contents->problems) lines.push_back(problem.line);
        EXPECT_EQ(lines, c.problemLines);
    }
}

TEST(RemoteFileTest, FilesOfNoKnownFormatAreRefusedWithTheReason) {
    const char* const texts[] = {"", "hello world\n",
                                 "\x7f"
                                 "ELF\0\0binary"};
    for (const char* text : texts) {
        std::string error;
        EXPECT_FALSE(ReadRemoteFile(text, "x", error).has_value()) << text;
        EXPECT_NE(error.find("not a remote file"), std::string::npos);
    }
}

// Only what the Flipper reads as an infrared file is read; a refusal names the line and what was
// expected there. A byte order mark before the first line is no part of it.
TEST(RemoteFileTest, FlipperHeadersAreCheckedAsTheFlipperChecksThem) {
    const std::string body =
        "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
        "command: 08 00 00 00\n";
    const struct {
        std::string text;
        std::string error;  // empty: read
    } cases[] = {
        {"\xEF\xBB\xBF"
         "Filetype: IR signals file\nVersion: 1\n" +
             body,
         ""},
        {"Filetype: IR library file\r\nVersion: 1\r\n" + body, ""},
        {"Filetype: IR Signals File\nVersion: 1\n" + body, ""},
        {"Filetype: Bruce IR File\nVersion: 1\n" + body,
         "line 1: Filetype \"Bruce IR File\" is not a Flipper infrared file; expected \"IR signals file\" or "
         "\"IR library file\""},
        {"Filetype:\nIR signals file\nVersion: 1\n" + body,
         "line 1: \"Filetype:\" has no value; expected \"Filetype: IR signals file\" on one line"},
        {"# saved by hand\nFiletype: IR signals file\nVersion: 2\n" + body,
         "line 3: Version \"2\" is not one this program reads; expected \"Version: 1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<RemoteFileContents> contents = ReadRemoteFile(c.text, "x", error);
        EXPECT_EQ(error, c.error);
        if (!c.error.empty()) continue;
        ASSERT_TRUE(contents.has_value());
        ASSERT_EQ(contents->buttons.size(), 1u);
        EXPECT_EQ(Decode(contents->buttons[0].durations)->code, (IrCode{"NEC", 4, 8}));
    }
}

TEST(RemoteFileTest, FlipperExportWritesParsedWhereItDecodesAndReadsBack) {
    const std::vector<ExportedKey> keys = {
        {"Power", *Encode("NEC", 4, 8), 0},
        {"Odd", {900, 900, 1800}, 36000},
        {"Mce", *Encode("RC6MCE", 0x800F, 0x040C), 0},  // not a Flipper protocol: raw
    };
    const std::string text = FormatFlipperIrFile(keys);
    EXPECT_NE(
        text.find("name: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("name: Odd\ntype: raw\nfrequency: 36000\nduty_cycle: 0.330000\ndata: 900 900 1800\n"),
              std::string::npos);
    std::string error;
    const std::optional<RemoteFileContents> back = ReadRemoteFile(text, "x", error);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->buttons.size(), 3u);
    EXPECT_TRUE(back->problems.empty());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(back->buttons[i].durations, keys[i].durations);
}

}  // namespace
}  // namespace zembrix::protocols
