#include "protocols/flipper_ir_file.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "protocols/ir_protocol.h"

namespace zembrix::protocols {
namespace {

// The protocols a Flipper reads as parsed signals; the others are exported raw.
bool FlipperKnows(const std::string& protocol) {
    static const char* const kNames[] = {"NEC",    "NECext",   "NEC42", "NEC42ext", "Samsung32",
                                         "RC5",    "RC5X",     "RC6",   "SIRC",     "SIRC15",
                                         "SIRC20", "Kaseikyo", "RCA",   "Pioneer"};
    for (const char* name : kNames)
        if (protocol == name) return true;
    return false;
}

// "04 00 00 00": four little-endian hex bytes.
std::optional<uint32_t> ParseBytes(std::string_view text) {
    const std::vector<std::string_view> words = Words(text);
    if (words.empty() || words.size() > 4) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].size() != 2) return std::nullopt;
        const std::optional<uint64_t> byte = ParseHex(words[i]);
        if (!byte) return std::nullopt;
        value |= static_cast<uint32_t>(*byte) << (8 * i);
    }
    return value;
}

std::string Bytes(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF, value >> 24);
    return text;
}

struct Field {
    std::string value;
    int line = 0;
};

struct Block {
    int line = 0;
    std::map<std::string, Field, std::less<>> fields;
};

void Finish(const Block& block, RemoteFileContents& contents) {
    auto field = [&](const char* name) -> Field {
        auto it = block.fields.find(name);
        return it == block.fields.end() ? Field{{}, block.line} : it->second;
    };
    const std::string name = field("name").value;
    const Field type = field("type");
    auto problem = [&](int line, const std::string& text) {
        contents.problems.push_back({line, "\"" + name + "\": " + text});
    };
    ImportedSignal signal{name, {}, 0, block.line};
    if (type.value == "raw") {
        if (const std::optional<uint64_t> frequency = ParseNumber(field("frequency").value, false))
            signal.carrier = static_cast<uint32_t>(*frequency);
        const Field data = field("data");
        for (std::string_view word : Words(data.value)) {
            const std::optional<uint64_t> duration = ParseNumber(word, false);
            if (!duration || *duration > UINT32_MAX) {
                problem(data.line, "data holds \"" + std::string(word) + "\"; expected durations in µs");
                return;
            }
            signal.durations.push_back(static_cast<uint32_t>(*duration));
        }
        if (!CleanDurations(signal.durations)) {
            problem(data.line, "no durations; expected \"data:\" with durations in µs, none of them 0");
            return;
        }
    } else if (type.value == "parsed") {
        const std::string protocol = field("protocol").value;
        const Field addressText = field("address");
        const Field commandText = field("command");
        const std::optional<uint32_t> address = ParseBytes(addressText.value);
        const std::optional<uint32_t> command = ParseBytes(commandText.value);
        if (!address || !command) {
            problem(address ? commandText.line : addressText.line,
                    std::string(address ? "command" : "address") +
                        " missing or not hex bytes; expected 1 to 4 bytes such as \"04 00 00 00\"");
            return;
        }
        if (CanonicalProtocolName(protocol).empty()) {
            std::string known;
            for (const std::string& name : ProtocolNames()) known += (known.empty() ? "" : ", ") + name;
            problem(field("protocol").line, "protocol \"" + protocol + "\"; expected one of " + known);
            return;
        }
        const std::optional<Durations> durations = Encode(protocol, *address, *command);
        if (!durations) {
            problem(addressText.line, "cannot encode " + FormatCode({protocol, *address, *command}) +
                                          "; expected an address and a command that fit " + protocol);
            return;
        }
        signal.durations = *durations;
        signal.carrier = CarrierOf(protocol);
    } else {
        problem(type.line, "type \"" + type.value + "\"; expected \"raw\" or \"parsed\"");
        return;
    }
    contents.buttons.push_back(std::move(signal));
}

// The file types of the Flipper's infrared files: a remote, and a library of universal remotes
// (in any letter case, as files edited by hand have them).
bool IsInfraredFiletype(std::string_view value) {
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "ir signals file" || lower == "ir library file";
}

}  // namespace

bool CheckFlipperHeader(std::string_view text, std::string& error) {
    const std::vector<NumberedLine> lines = SplitLines(text);
    std::vector<const NumberedLine*> content;
    for (const NumberedLine& line : lines) {
        const std::string_view trimmed = Trimmed(line.text);
        if (!trimmed.empty() && trimmed[0] != '#') content.push_back(&line);
        if (content.size() == 2) break;
    }
    auto fail = [&](const NumberedLine& line, const std::string& reason) {
        error = "line " + std::to_string(line.number) + ": " + reason;
        return false;
    };
    if (content.empty()) {
        error = "no \"Filetype:\" line; expected \"Filetype: IR signals file\"";
        return false;
    }
    const std::string_view first = Trimmed(content[0]->text);
    const size_t colon = first.find(':');
    const std::string_view value = colon == std::string_view::npos ? "" : Trimmed(first.substr(colon + 1));
    if (value.empty())
        return fail(*content[0],
                    "\"Filetype:\" has no value; expected \"Filetype: IR signals file\" on one line");
    if (!IsInfraredFiletype(value))
        return fail(*content[0], "Filetype \"" + std::string(value) +
                                     "\" is not a Flipper infrared file; expected \"IR signals file\" or "
                                     "\"IR library file\"");
    if (content.size() == 2) {
        const std::string_view second = Trimmed(content[1]->text);
        const size_t versionColon = second.find(':');
        if (versionColon != std::string_view::npos && Trimmed(second.substr(0, versionColon)) == "Version" &&
            Trimmed(second.substr(versionColon + 1)) != "1")
            return fail(*content[1], "Version \"" + std::string(Trimmed(second.substr(versionColon + 1))) +
                                         "\" is not one this program reads; expected \"Version: 1\"");
    }
    return true;
}

RemoteFileContents ReadFlipperIrFile(std::string_view text) {
    RemoteFileContents contents;
    std::optional<Block> block;
    for (const NumberedLine& line : SplitLines(text)) {
        const std::string_view content = Trimmed(line.text);
        if (content.empty() || content[0] == '#') continue;
        const size_t colon = content.find(':');
        if (colon == std::string_view::npos) {
            contents.problems.push_back(
                {line.number, "\"" + std::string(content) + "\"; expected a \"field: value\" line"});
            continue;
        }
        const std::string key(Trimmed(content.substr(0, colon)));
        const std::string value(Trimmed(content.substr(colon + 1)));
        if (key == "name") {
            if (block) Finish(*block, contents);
            block = Block{line.number, {}};
        }
        if (block) block->fields[key] = Field{value, line.number};
    }
    if (block) Finish(*block, contents);
    return contents;
}

std::string FormatFlipperIrFile(const std::vector<ExportedKey>& keys) {
    std::string text = "Filetype: IR signals file\nVersion: 1\n";
    for (const ExportedKey& key : keys) {
        text += "# \nname: " + key.name + "\n";
        const std::optional<DecodedSignal> decoded = Decode(key.durations);
        if (decoded && FlipperKnows(decoded->code.protocol)) {
            text += "type: parsed\nprotocol: " + decoded->code.protocol +
                    "\naddress: " + Bytes(decoded->code.address) +
                    "\ncommand: " + Bytes(decoded->code.command) + "\n";
            continue;
        }
        const uint32_t carrier = key.carrier != 0 ? key.carrier : 38000;
        text += "type: raw\nfrequency: " + std::to_string(carrier) + "\nduty_cycle: 0.330000\ndata:";
        for (uint32_t d : key.durations) text += " " + std::to_string(d);
        text += "\n";
    }
    return text;
}

}  // namespace zembrix::protocols
