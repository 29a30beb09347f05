#include "protocols/pronto_code.h"

#include <cmath>

namespace zembrix::protocols {
namespace {

constexpr double kProntoClockUs = 0.241246;

bool IsHexWord(std::string_view word) { return word.size() == 4 && ParseHex(word).has_value(); }

}  // namespace

size_t FindProntoCode(std::string_view line) {
    // A code starts with a 0000 word followed by three more four-digit words.
    for (size_t at = line.find("0000"); at != std::string_view::npos; at = line.find("0000", at + 1)) {
        if (at != 0 && line[at - 1] != ' ' && line[at - 1] != '\t' && line[at - 1] != ':' &&
            line[at - 1] != '=' && line[at - 1] != ',')
            continue;
        const std::vector<std::string_view> words = Words(line.substr(at));
        if (words.size() >= 4 && IsHexWord(words[0]) && IsHexWord(words[1]) && IsHexWord(words[2]) &&
            IsHexWord(words[3]))
            return at;
    }
    return std::string_view::npos;
}

std::optional<ProntoSignal> DecodePronto(std::string_view code, std::string& error) {
    const std::vector<std::string_view> words = Words(code);
    std::vector<uint32_t> values;
    for (std::string_view word : words) {
        if (!IsHexWord(word)) {
            error = "\"" + std::string(word) + "\" is not a four-digit hex word";
            return std::nullopt;
        }
        values.push_back(static_cast<uint32_t>(*ParseHex(word)));
    }
    if (values.size() < 4 || values[0] != 0) {
        error = "not a learned (0000) Pronto code";
        return std::nullopt;
    }
    const uint32_t frequencyWord = values[1];
    const size_t once = values[2];
    const size_t repeat = values[3];
    if (frequencyWord == 0 || values.size() != 4 + 2 * (once + repeat) || once + repeat == 0) {
        error = "its length does not match its burst pair counts";
        return std::nullopt;
    }
    const double periodUs = frequencyWord * kProntoClockUs;
    ProntoSignal signal;
    signal.carrier = static_cast<uint32_t>(std::lround(1e6 / periodUs));
    const size_t first = once != 0 ? 4 : 4 + 2 * once;
    const size_t pairs = once != 0 ? once : repeat;
    for (size_t i = 0; i < 2 * pairs; ++i)
        signal.durations.push_back(static_cast<uint32_t>(std::lround(values[first + i] * periodUs)));
    if (!CleanDurations(signal.durations)) {
        error = "a burst of length 0";
        return std::nullopt;
    }
    return signal;
}

RemoteFileContents ReadProntoFile(std::string_view text, const std::string& stem) {
    RemoteFileContents contents;
    for (const NumberedLine& line : SplitLines(text)) {
        const std::string_view content = Trimmed(line.text);
        if (content.empty() || content[0] == '#') continue;
        const size_t at = FindProntoCode(content);
        if (at == std::string_view::npos) {
            contents.problems.push_back({line.number, "no Pronto code on this line"});
            continue;
        }
        std::string_view name = Trimmed(content.substr(0, at));
        while (!name.empty() && (name.back() == ':' || name.back() == '=' || name.back() == ','))
            name.remove_suffix(1);
        name = Trimmed(name);
        std::string error;
        const std::optional<ProntoSignal> signal = DecodePronto(content.substr(at), error);
        const std::string shown = name.empty() ? stem : std::string(name);
        if (!signal) {
            contents.problems.push_back({line.number, "\"" + shown + "\": " + error});
            continue;
        }
        contents.buttons.push_back({shown, signal->durations, signal->carrier, line.number});
    }
    return contents;
}

}  // namespace zembrix::protocols
