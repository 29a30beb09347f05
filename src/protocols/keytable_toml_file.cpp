#include "protocols/keytable_toml_file.h"

#include <string>

#include "protocols/ir_protocol.h"
#include "protocols/mode2_text.h"

namespace zembrix::protocols {
namespace {

// A TOML value as far as keymaps use them: a quoted string or a number.
std::string Unquoted(std::string_view value) {
    value = Trimmed(value);
    const size_t comment = value.find(" #");
    if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
        if (comment != std::string_view::npos) value = Trimmed(value.substr(0, comment));
        return std::string(value);
    }
    const size_t close = value.find(value[0], 1);
    return std::string(value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// The code a kernel scancode stands for under `protocol` and `variant`, or nothing.
std::optional<IrCode> CodeOf(const std::string& protocol, const std::string& variant, uint64_t scancode) {
    const uint32_t low8 = scancode & 0xFF;
    if (protocol == "nec") {
        if (variant == "nec32" || scancode > 0xFFFFFF) {
            // address << 24 | not address << 16 | command << 8 | not command
            return IrCode{"NECext", static_cast<uint32_t>((scancode >> 24 & 0xFF) | (scancode >> 8 & 0xFF00)),
                          static_cast<uint32_t>((scancode >> 8 & 0xFF) | (scancode & 0xFF) << 8)};
        }
        if (variant == "necx" || scancode > 0xFFFF) {
            return IrCode{"NECext", static_cast<uint32_t>((scancode >> 16 & 0xFF) | (scancode & 0xFF00)),
                          low8 | (~low8 & 0xFF) << 8};
        }
        return IrCode{"NEC", static_cast<uint32_t>(scancode >> 8 & 0xFF), low8};
    }
    if (protocol == "rc5") {
        const uint32_t command = scancode & 0x7F;
        return IrCode{command >= 0x40 ? "RC5X" : "RC5", static_cast<uint32_t>(scancode >> 8 & 0x1F), command};
    }
    if (protocol == "rc6") {
        if (variant == "rc6_mce" || scancode > 0xFFFF)
            return IrCode{"RC6MCE", static_cast<uint32_t>(scancode >> 16),
                          static_cast<uint32_t>(scancode & 0x7FFF)};
        return IrCode{"RC6", static_cast<uint32_t>(scancode >> 8 & 0xFF), low8};
    }
    if (protocol == "sony") {
        // device << 16 | subdevice << 8 | function
        const uint32_t device = scancode >> 16 & 0x1F;
        const uint32_t subdevice = scancode >> 8 & 0xFF;
        const uint32_t function = scancode & 0x7F;
        if (variant == "sony20" || (variant.empty() && subdevice != 0))
            return IrCode{"SIRC20", device | subdevice << 5, function};
        if (variant == "sony15")
            return IrCode{"SIRC15", static_cast<uint32_t>(scancode >> 16 & 0xFF), function};
        return IrCode{"SIRC", device, function};
    }
    if (protocol == "jvc") return IrCode{"JVC", static_cast<uint32_t>(scancode >> 8 & 0xFF), low8};
    if (protocol == "sharp") return IrCode{"Sharp", static_cast<uint32_t>(scancode >> 8 & 0x1F), low8};
    if (protocol == "sanyo") return IrCode{"NEC42", static_cast<uint32_t>(scancode >> 8 & 0x1FFF), low8};
    if (protocol == "rc-mm" || protocol == "rcmm") {
        if (variant == "rc-mm-12") return IrCode{"RCMM12", static_cast<uint32_t>(scancode >> 8 & 0xF), low8};
        if (variant == "rc-mm-24")
            return IrCode{"RCMM24", static_cast<uint32_t>(scancode >> 16 & 0xFF),
                          static_cast<uint32_t>(scancode & 0xFFFF)};
        return IrCode{"RCMM32", static_cast<uint32_t>(scancode >> 16 & 0xFFFF),
                      static_cast<uint32_t>(scancode & 0xFFFF)};
    }
    return std::nullopt;
}

struct ProtocolTable {
    std::string protocol;
    std::string variant;
};

}  // namespace

RemoteFileContents ReadKeytableToml(std::string_view text) {
    RemoteFileContents contents;
    ProtocolTable table;
    enum class Section { kNone, kProtocol, kScancodes, kRaw } section = Section::kNone;
    ImportedSignal raw;
    auto finishRaw = [&] {
        if (section != Section::kRaw) return;
        if (raw.name.empty() || raw.durations.empty()) {
            contents.problems.push_back({raw.line, "raw entry without keycode or raw durations"});
        } else if (!CleanDurations(raw.durations)) {
            contents.problems.push_back({raw.line, "\"" + raw.name + "\": a duration of 0"});
        } else {
            contents.buttons.push_back(raw);
        }
        raw = ImportedSignal{};
    };
    for (const NumberedLine& line : SplitLines(text)) {
        const std::string_view content = Trimmed(line.text);
        if (content.empty() || content[0] == '#') continue;
        if (content[0] == '[') {
            finishRaw();
            if (content == "[[protocols]]") {
                section = Section::kProtocol;
                table = ProtocolTable{};
            } else if (content == "[protocols.scancodes]") {
                section = Section::kScancodes;
            } else if (content == "[[protocols.raw]]") {
                section = Section::kRaw;
                raw.line = line.number;
            } else {
                section = Section::kNone;
            }
            continue;
        }
        const size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            contents.problems.push_back({line.number, "not a \"key = value\" line"});
            continue;
        }
        const std::string key = Unquoted(content.substr(0, equals));
        const std::string value = Unquoted(content.substr(equals + 1));
        switch (section) {
            case Section::kProtocol:
                if (key == "protocol") table.protocol = value;
                if (key == "variant") table.variant = value;
                break;
            case Section::kScancodes: {
                const std::optional<uint64_t> scancode = ParseNumber(key);
                const std::optional<IrCode> code =
                    scancode ? CodeOf(table.protocol, table.variant, *scancode) : std::nullopt;
                const std::optional<Durations> durations = code ? Encode(*code) : std::nullopt;
                if (!durations) {
                    contents.problems.push_back({line.number, "\"" + value + "\": scancode " + key +
                                                                  " of protocol \"" + table.protocol +
                                                                  "\" cannot be encoded"});
                    break;
                }
                contents.buttons.push_back({value, *durations, CarrierOf(code->protocol), line.number});
                break;
            }
            case Section::kRaw:
                if (key == "keycode") raw.name = value;
                if (key == "raw") {
                    RemoteFileContents edges = ReadMode2Text(value, raw.name);
                    if (!edges.problems.empty() || edges.buttons.size() != 1) {
                        contents.problems.push_back(
                            {line.number, "raw holds something other than +mark -space"});
                        raw.durations.clear();
                    } else {
                        raw.durations = edges.buttons[0].durations;
                    }
                }
                break;
            case Section::kNone:
                break;
        }
    }
    finishRaw();
    return contents;
}

}  // namespace zembrix::protocols
