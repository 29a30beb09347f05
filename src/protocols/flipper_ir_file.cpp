#include "protocols/flipper_ir_file.h"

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

struct Block {
    int line = 0;
    std::map<std::string, std::string, std::less<>> fields;
};

void Finish(const Block& block, RemoteFileContents& contents) {
    auto field = [&](const char* name) -> std::string {
        auto it = block.fields.find(name);
        return it == block.fields.end() ? std::string() : it->second;
    };
    const std::string name = field("name");
    const std::string type = field("type");
    ImportedSignal signal{name, {}, 0, block.line};
    if (type == "raw") {
        if (const std::optional<uint64_t> frequency = ParseNumber(field("frequency"), false))
            signal.carrier = static_cast<uint32_t>(*frequency);
        const std::string data = field("data");
        for (std::string_view word : Words(data)) {
            const std::optional<uint64_t> duration = ParseNumber(word, false);
            if (!duration || *duration > UINT32_MAX) {
                contents.problems.push_back({block.line, "\"" + name + "\": data holds \"" +
                                                             std::string(word) + "\", not a duration"});
                return;
            }
            signal.durations.push_back(static_cast<uint32_t>(*duration));
        }
        if (!CleanDurations(signal.durations)) {
            contents.problems.push_back({block.line, "\"" + name + "\": no durations"});
            return;
        }
    } else if (type == "parsed") {
        const std::string protocol = field("protocol");
        const std::string addressText = field("address");
        const std::string commandText = field("command");
        const std::optional<uint32_t> address = ParseBytes(addressText);
        const std::optional<uint32_t> command = ParseBytes(commandText);
        if (!address || !command) {
            contents.problems.push_back(
                {block.line, "\"" + name + "\": address or command missing or not hex bytes"});
            return;
        }
        const std::optional<Durations> durations = Encode(protocol, *address, *command);
        if (!durations) {
            contents.problems.push_back({block.line, "\"" + name + "\": cannot encode " +
                                                         FormatCode({protocol, *address, *command})});
            return;
        }
        signal.durations = *durations;
        signal.carrier = CarrierOf(protocol);
    } else {
        contents.problems.push_back(
            {block.line, "\"" + name + "\": type \"" + type + "\" is neither raw nor parsed"});
        return;
    }
    contents.buttons.push_back(std::move(signal));
}

}  // namespace

RemoteFileContents ReadFlipperIrFile(std::string_view text) {
    RemoteFileContents contents;
    std::optional<Block> block;
    for (const NumberedLine& line : SplitLines(text)) {
        const std::string_view content = Trimmed(line.text);
        if (content.empty() || content[0] == '#') continue;
        const size_t colon = content.find(':');
        if (colon == std::string_view::npos) {
            contents.problems.push_back({line.number, "not a \"field: value\" line"});
            continue;
        }
        const std::string key(Trimmed(content.substr(0, colon)));
        const std::string value(Trimmed(content.substr(colon + 1)));
        if (key == "name") {
            if (block) Finish(*block, contents);
            block = Block{line.number, {}};
        }
        if (block) block->fields[key] = value;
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
