#include "actions/lircd_protocol.h"

#include <gtest/gtest.h>

#include "protocols/ir_protocol.h"

namespace zembrix::actions::lircd {
namespace {

model::KeyTemplates Keys(const std::vector<std::string>& names) {
    model::KeyTemplates keys;
    keys.names = names;
    keys.sampleStarts.push_back(0);
    for (size_t k = 0; k < names.size(); ++k) {
        keys.sampleCounts.push_back(1);
        keys.samples.push_back(560);
        keys.sampleStarts.push_back(static_cast<int32_t>(k + 1));
    }
    return keys;
}

TEST(LircdProtocolTest, EventLinesAreWhatClientsSplitIntoFourWords) {
    struct Case {
        uint64_t code;
        unsigned repeat;
        std::string key;
        std::string remote;
        std::string line;
    };
    const Case cases[] = {
        {3, 0, "Power", "zembrix", "0000000000000003 00 Power zembrix\n"},
        {0x1fe48b7, 0x1a, "KEY_UP", "tv", "0000000001fe48b7 1a KEY_UP tv\n"},
        {0, 300, "Held", "zembrix", "0000000000000000 ff Held zembrix\n"},  // the count stays at ff
        {1, 0, "Vol up", "my remote", "0000000000000001 00 Vol_up my_remote\n"},
        {1, 0, "", "zembrix", "0000000000000001 00 _ zembrix\n"},
        {1, 0, "a\tb\nc", "zembrix", "0000000000000001 00 a_b_c zembrix\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(EventLine(c.code, c.repeat, c.key, c.remote), c.line) << c.key;
}

TEST(LircdProtocolTest, CommandsAreParsedOrRefused) {
    struct Case {
        std::string line;
        Command::Kind kind;
        size_t words;
    };
    const Case cases[] = {
        {"VERSION", Command::Kind::kVersion, 0},
        {"version", Command::Kind::kVersion, 0},
        {"  LIST  ", Command::Kind::kList, 0},
        {"LIST zembrix", Command::Kind::kList, 1},
        {"LIST zembrix Power", Command::Kind::kList, 2},
        {"SEND_ONCE zembrix Power", Command::Kind::kSendOnce, 2},
        {"SEND_ONCE zembrix Power 3", Command::Kind::kSendOnce, 3},
        {"SEND_START zembrix Power", Command::Kind::kSendStart, 2},
        {"VERSION now", Command::Kind::kMalformed, 0},
        {"LIST a b c", Command::Kind::kMalformed, 0},
        {"SEND_ONCE zembrix", Command::Kind::kMalformed, 0},
        {"SEND_ONCE a b 1 2", Command::Kind::kMalformed, 0},
        {"FROBNICATE", Command::Kind::kUnknown, 0},
        {std::string("\x01\xff", 2), Command::Kind::kUnknown, 0},
    };
    for (const Case& c : cases) {
        const Command command = ParseCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        if (c.kind != Command::Kind::kMalformed && c.kind != Command::Kind::kUnknown)
            EXPECT_EQ(command.words.size(), c.words) << c.line;
        else
            EXPECT_FALSE(command.error.empty()) << c.line;
    }
}

// A key that decodes is its scancode, as lircd's clients know codes; others keep their index.
TEST(LircdProtocolTest, KeysThatDecodeAreTheirScancode) {
    const std::vector<std::vector<uint32_t>> signals = {
        {300, 20000, 560},  // a flash and a mark: no protocol
        *protocols::Encode("NEC", 0x04, 0x08),
        *protocols::Encode("SIRC", 0x01, 0x12),
    };
    model::KeyTemplates keys;
    keys.sampleStarts.push_back(0);
    for (const std::vector<uint32_t>& signal : signals) {
        keys.names.push_back("key");
        keys.sampleCounts.push_back(static_cast<int32_t>(signal.size()));
        keys.samples.insert(keys.samples.end(), signal.begin(), signal.end());
        keys.sampleStarts.push_back(static_cast<int32_t>(keys.samples.size()));
    }
    EXPECT_EQ(KeyCode(keys, 0), 0u);
    EXPECT_EQ(KeyCode(keys, 1), 0x0408u);
    EXPECT_EQ(KeyCode(keys, 2), 0x10012u);
}

TEST(LircdProtocolTest, RepliesComeInTheBeginSuccessDataEndForm) {
    const model::KeyTemplates keys = Keys({"Power", "Vol up"});
    CommandAnswers answers;
    struct Case {
        std::string line;
        std::string reply;
    };
    const Case cases[] = {
        {"VERSION", "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nzembrix-1.0.0\nEND\n"},
        {"LIST", "BEGIN\nLIST\nSUCCESS\nDATA\n1\nzembrix\nEND\n"},
        {"LIST zembrix",
         "BEGIN\nLIST zembrix\nSUCCESS\nDATA\n2\n0000000000000000 Power\n0000000000000001 Vol_up\nEND\n"},
        {"LIST zembrix Vol_up",
         "BEGIN\nLIST zembrix Vol_up\nSUCCESS\nDATA\n1\n0000000000000001 Vol_up\nEND\n"},
        {"LIST other", "BEGIN\nLIST other\nERROR\nDATA\n1\nunknown remote: \"other\"\nEND\n"},
        {"LIST zembrix Mute", "BEGIN\nLIST zembrix Mute\nERROR\nDATA\n1\nunknown command: \"Mute\"\nEND\n"},
        {"SEND_ONCE zembrix Power",
         "BEGIN\nSEND_ONCE zembrix Power\nERROR\nDATA\n1\nno transmitter: this LIRC server has no IR "
         "transmitter "
         "set to send with (zembrix-cli send KEY --device /dev/lircN sends a learned key from the command "
         "line)\nEND\n"},
        {"SEND_START zembrix Power",
         "BEGIN\nSEND_START zembrix Power\nERROR\nDATA\n1\nnot supported: Zembrix sends whole codes only; "
         "use "
         "SEND_ONCE with a count to repeat\nEND\n"},
        {"SEND_ONCE zembrix Power x",
         "BEGIN\nSEND_ONCE zembrix Power x\nERROR\nDATA\n1\nbad send packet\nEND\n"},
        {"NONSENSE 1", "BEGIN\nNONSENSE 1\nERROR\nDATA\n1\nunknown directive: \"NONSENSE\"\nEND\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(answers.Answer(c.line, keys, "zembrix"), c.reply) << c.line;
}

TEST(LircdProtocolTest, SendOnceGoesToTheTransmitterWhenThereIsOne) {
    const model::KeyTemplates keys = Keys({"Power"});
    CommandAnswers answers;
    std::vector<std::pair<std::string, int>> sent;
    answers.SetTransmitter([&sent](const std::string& key, int count) {
        sent.emplace_back(key, count);
        return count > 5 ? std::string("busy") : std::string();
    });
    EXPECT_EQ(answers.Answer("SEND_ONCE zembrix Power 2", keys, "zembrix"),
              "BEGIN\nSEND_ONCE zembrix Power 2\nSUCCESS\nEND\n");
    EXPECT_EQ(answers.Answer("SEND_ONCE zembrix Power 9", keys, "zembrix"),
              "BEGIN\nSEND_ONCE zembrix Power 9\nERROR\nDATA\n1\nbusy\nEND\n");
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, int>>{{"Power", 2}, {"Power", 9}}));
}

}  // namespace
}  // namespace zembrix::actions::lircd
