#include "protocols/remote_file.h"

#include <cctype>
#include <charconv>

#include "protocols/flipper_ir_file.h"
#include "protocols/keytable_toml_file.h"
#include "protocols/lircd_conf_file.h"
#include "protocols/mode2_text.h"
#include "protocols/pronto_code.h"

namespace zembrix::protocols {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The first line that holds more than blanks and comments.
std::string_view FirstContentLine(const std::vector<NumberedLine>& lines) {
    for (const NumberedLine& line : lines) {
        const std::string_view text = Trimmed(line.text);
        if (!text.empty() && text[0] != '#') return text;
    }
    return {};
}

}  // namespace

std::vector<NumberedLine> SplitLines(std::string_view text) {
    std::vector<NumberedLine> lines;
    int number = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({number++, line});
        start = end + 1;
    }
    return lines;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::optional<uint64_t> ParseNumber(std::string_view word, bool anyBase) {
    int base = 10;
    if (anyBase && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
    return value;
}

std::optional<uint64_t> ParseHex(std::string_view word) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
    return value;
}

bool CleanDurations(Durations& durations) {
    for (uint32_t d : durations)
        if (d == 0) return false;
    if (durations.size() % 2 == 0 && !durations.empty()) durations.pop_back();
    return !durations.empty();
}

RemoteFormat DetectRemoteFormat(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return RemoteFormat::kUnknown;
    const std::vector<NumberedLine> lines = SplitLines(text);
    const std::string first = Lower(FirstContentLine(lines));
    // Any "Filetype:" is the Flipper's format; whether it is an infrared file is the reader's to say.
    if (first.rfind("filetype:", 0) == 0) return RemoteFormat::kFlipper;
    for (const NumberedLine& line : lines) {
        const std::string content = Lower(Trimmed(line.text));
        if (content.empty() || content[0] == '#') continue;
        const std::vector<std::string_view> words = Words(content);
        if (words.size() >= 2 && words[0] == "begin" && words[1] == "remote") return RemoteFormat::kLircd;
        if (content.rfind("[[protocols]]", 0) == 0) return RemoteFormat::kKeytable;
    }
    if (LooksLikeMode2(first)) return RemoteFormat::kMode2;
    for (const NumberedLine& line : lines)
        if (FindProntoCode(line.text) != std::string_view::npos) return RemoteFormat::kPronto;
    return RemoteFormat::kUnknown;
}

const char* RemoteFormatName(RemoteFormat format) {
    switch (format) {
        case RemoteFormat::kFlipper:
            return "Flipper IR file";
        case RemoteFormat::kLircd:
            return "lircd.conf";
        case RemoteFormat::kKeytable:
            return "ir-keytable TOML";
        case RemoteFormat::kPronto:
            return "Pronto hex";
        case RemoteFormat::kMode2:
            return "mode2 text";
        case RemoteFormat::kUnknown:
            break;
    }
    return "unknown";
}

std::optional<RemoteFileContents> ReadRemoteFile(std::string_view text, const std::string& stem,
                                                 std::string& error) {
    // Editors on some systems start a UTF-8 file with a byte order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    const RemoteFormat format = DetectRemoteFormat(text);
    RemoteFileContents contents;
    switch (format) {
        case RemoteFormat::kFlipper:
            if (!CheckFlipperHeader(text, error)) return std::nullopt;
            contents = ReadFlipperIrFile(text);
            break;
        case RemoteFormat::kLircd:
            contents = ReadLircdConf(text);
            break;
        case RemoteFormat::kKeytable:
            contents = ReadKeytableToml(text);
            break;
        case RemoteFormat::kPronto:
            contents = ReadProntoFile(text, stem);
            break;
        case RemoteFormat::kMode2:
            contents = ReadMode2Text(text, stem);
            break;
        case RemoteFormat::kUnknown:
            error =
                "not a remote file this program reads (Flipper .ir, lircd.conf, ir-keytable TOML, Pronto hex "
                "or mode2 text)";
            return std::nullopt;
    }
    contents.format = RemoteFormatName(format);
    return contents;
}

}  // namespace zembrix::protocols
