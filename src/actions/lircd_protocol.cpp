/*
 * Speaks the lircd socket protocol for learned keys: it formats event lines and replies, parses
 * command lines, and answers VERSION, LIST and the SEND directives from KeyTemplates. Every key
 * and remote name passes through WordOf, so the words clients read in LIST and event lines are the
 * words FindKey and the remote checks compare against. Answer switches on ParseCommand's kind. All
 * three send directives share SendOnce, which checks the remote, the key and the count before it
 * refuses held sends or calls the transmitter.
 */
#include "actions/lircd_protocol.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "protocols/ir_protocol.h"

namespace zembrix::actions::lircd {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Runs of blanks collapse and leading or trailing blanks are dropped: "  SEND_ONCE  zembrix
// Power\r" gives three words.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// ASCII only, so the locale cannot change which directive matches.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The index of the first key whose name, as clients see it, is `word`; -1 when none.
int FindKey(const model::KeyTemplates& keys, std::string_view word) {
    // The first match wins: two names that become the same word resolve to the lower index.
    for (int k = 0; k < keys.keyCount(); ++k)
        if (WordOf(keys.names[k]) == word) return k;
    return -1;
}

std::string CodeAndName(const model::KeyTemplates& keys, int k) {
    char code[20];
    // Zero-padded to 16 hex digits, the same width EventLine uses.
    std::snprintf(code, sizeof code, "%016llx", static_cast<unsigned long long>(KeyCode(keys, k)));
    return std::string(code) + " " + WordOf(keys.names[k]);
}

// A repeat count as lircd takes it: decimal digits, at most this many sends.
constexpr int kMaxSendCount = 100;

bool ParseCount(const std::string& text, int& count) {
    // Up to three decimal digits within kMaxSendCount: "100" passes, "101" and "0100" fail, and
    // "0" passes with a count of 0.
    if (text.empty() || text.size() > 3) return false;
    count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + (c - '0');
    }
    return count <= kMaxSendCount;
}

}  // namespace

uint64_t KeyCode(const model::KeyTemplates& keys, int keyIndex) {
    // An index outside the keys is its own code, and a negative one becomes 0.
    if (keyIndex < 0 || keyIndex >= keys.keyCount()) return static_cast<uint64_t>(std::max(keyIndex, 0));
    const protocols::DurationSpan samples(keys.samples.data() + keys.sampleStarts[keyIndex],
                                          static_cast<size_t>(keys.sampleCounts[keyIndex]));
    const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(samples);
    // A signal that does not decode falls back to the key's index.
    if (!decoded) return static_cast<uint64_t>(keyIndex);
    // The kernel's scancode layout: the address above the command, Sony's 16 bits up.
    const protocols::IrCode& code = decoded->code;
    // A protocol name starting with "SIRC", or a command above one byte, moves the address up 16
    // bits: address 0x04 with command 0x1A2 gives 0x401A2, whereas NEC 0x04/0x08 gives 0x0408.
    const bool wideCommand = code.protocol.rfind("SIRC", 0) == 0 || code.command > 0xFF;
    return (static_cast<uint64_t>(code.address) << (wideCommand ? 16 : 8)) | code.command;
}

std::string WordOf(std::string_view name) {
    if (name.empty()) return "_";
    std::string word(name);
    for (char& c : word)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
    return word;
}

std::string RemoteWord(std::string_view remote, std::string_view receiver) {
    // The receiver is appended unchanged here; EventLine's WordOf turns any blanks in it into '_'.
    std::string word(remote);
    if (!receiver.empty()) {
        word += '@';
        word += receiver;
    }
    return word;
}

std::string EventLine(uint64_t code, unsigned repeatCount, std::string_view keyName,
                      std::string_view remote) {
    char head[24];
    // 24 bytes hold 16 digits, a space, 2 digits, a space and the NUL. The count is clamped so it
    // always fits two hex digits.
    std::snprintf(head, sizeof head, "%016llx %02x ", static_cast<unsigned long long>(code),
                  repeatCount > kMaxRepeatCount ? kMaxRepeatCount : repeatCount);
    std::string line(head);
    line += WordOf(keyName);
    line += ' ';
    line += WordOf(remote);
    line += '\n';
    return line;
}

std::string Reply(std::string_view commandLine, bool success, const std::vector<std::string>& data) {
    std::string reply = "BEGIN\n";
    reply += commandLine;
    reply += success ? "\nSUCCESS\n" : "\nERROR\n";
    if (!data.empty()) {
        // DATA is followed by the line count, then the lines; with no data the section is left out
        // entirely.
        reply += "DATA\n" + std::to_string(data.size()) + "\n";
        for (const std::string& line : data) reply += line + "\n";
    }
    reply += "END\n";
    return reply;
}

std::string SighupBroadcast() { return "BEGIN\nSIGHUP\nEND\n"; }

Command ParseCommand(std::string_view line) {
    Command command;
    std::vector<std::string> words = SplitWords(line);
    // A blank line is malformed, not an unknown directive.
    if (words.empty()) {
        command.kind = Command::Kind::kMalformed;
        command.error = "bad send packet";
        return command;
    }
    // Only the directive is upper-cased; the arguments kept in command.words retain their case.
    const std::string directive = Upper(words.front());
    command.words.assign(words.begin() + 1, words.end());
    const size_t arguments = command.words.size();
    struct Rule {
        const char* name;
        Command::Kind kind;
        size_t fewest;
        size_t most;
    };
    // Argument ranges: LIST takes nothing, a remote, or a remote and a key; SEND_ONCE takes a
    // remote, a key and an optional count; SEND_START and SEND_STOP take a remote and a key.
    static constexpr Rule kRules[] = {
        {"VERSION", Command::Kind::kVersion, 0, 0},    {"LIST", Command::Kind::kList, 0, 2},
        {"SEND_ONCE", Command::Kind::kSendOnce, 2, 3}, {"SEND_START", Command::Kind::kSendStart, 2, 2},
        {"SEND_STOP", Command::Kind::kSendStop, 2, 2},
    };
    for (const Rule& rule : kRules) {
        if (directive != rule.name) continue;
        if (arguments < rule.fewest || arguments > rule.most) {
            command.kind = Command::Kind::kMalformed;
            command.error = "bad send packet";
            return command;
        }
        command.kind = rule.kind;
        return command;
    }
    command.kind = Command::Kind::kUnknown;
    // The error quotes the directive as it was sent, not upper-cased.
    command.error = "unknown directive: " + Quoted(words.front());
    return command;
}

std::string CommandAnswers::Answer(std::string_view line, const model::KeyTemplates& keys,
                                   std::string_view remote) const {
    const Command command = ParseCommand(line);
    const std::string remoteWord = WordOf(remote);
    switch (command.kind) {
        case Command::Kind::kVersion:
            return Reply(line, true, {kVersionText});
        case Command::Kind::kList: {
            // LIST without arguments names the one remote this server has.
            if (command.words.empty()) return Reply(line, true, {remoteWord});
            // The remote is compared with its WordOf form, the word clients saw in event lines.
            if (command.words[0] != remoteWord)
                return Reply(line, false, {"unknown remote: " + Quoted(command.words[0])});
            if (command.words.size() == 2) {
                const int k = FindKey(keys, command.words[1]);
                if (k < 0) return Reply(line, false, {"unknown command: " + Quoted(command.words[1])});
                return Reply(line, true, {CodeAndName(keys, k)});
            }
            std::vector<std::string> data;
            data.reserve(keys.names.size());
            // One "<code> <name>" line per key, in index order.
            for (int k = 0; k < keys.keyCount(); ++k) data.push_back(CodeAndName(keys, k));
            return Reply(line, true, data);
        }
        case Command::Kind::kSendOnce:
        case Command::Kind::kSendStart:
        case Command::Kind::kSendStop:
            // All three go through SendOnce, so SEND_START and SEND_STOP get the same remote and
            // key errors before they are refused.
            return SendOnce(command, line, keys, remoteWord);
        case Command::Kind::kUnknown:
        case Command::Kind::kMalformed:
            break;
    }
    return Reply(line, false, {command.error});
}

std::string CommandAnswers::SendOnce(const Command& command, std::string_view line,
                                     const model::KeyTemplates& keys, std::string_view remote) const {
    // words[0] and words[1] exist because ParseCommand requires at least two arguments for every
    // send directive.
    if (command.words[0] != remote)
        return Reply(line, false, {"unknown remote: " + Quoted(command.words[0])});
    const int k = FindKey(keys, command.words[1]);
    if (k < 0) return Reply(line, false, {"unknown command: " + Quoted(command.words[1])});
    int count = 1;
    if (command.words.size() == 3 && !ParseCount(command.words[2], count))
        return Reply(line, false, {"bad send packet"});
    // Held sends are refused only after validation, so a wrong key still answers "unknown
    // command".
    if (command.kind != Command::Kind::kSendOnce) return Reply(line, false, {kNoHeldSendMessage});
    if (!transmit_) return Reply(line, false, {kNoTransmitterMessage});
    // The transmitter gets the stored name, not its WordOf form.
    const std::string failure = transmit_(keys.names[k], count);
    return failure.empty() ? Reply(line, true) : Reply(line, false, {failure});
}

}  // namespace zembrix::actions::lircd
