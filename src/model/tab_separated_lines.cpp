#include "model/tab_separated_lines.h"

namespace zembrix::model {
namespace {

// A message names this many lines at most; the rest are counted.
constexpr size_t kProblemsShown = 5;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string EscapeField(const std::string& field) {
    std::string out;
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::vector<std::string>> SplitFields(const std::string& line, size_t fieldCount,
                                                    std::string& reason) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            const char meant = next == '\\'  ? '\\'
                               : next == 't' ? '\t'
                               : next == 'n' ? '\n'
                               : next == 'r' ? '\r'
                                             : 0;
            if (meant == 0) {
                reason = "a backslash not followed by \\, t, n or r";
                return std::nullopt;
            }
            fields.back() += meant;
            ++i;
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() != fieldCount) {
        reason = std::to_string(fields.size()) + " fields instead of " + std::to_string(fieldCount);
        return std::nullopt;
    }
    return fields;
}

void ParseTabSeparatedLines(const std::string& text, const std::string& header,
                            const std::function<std::string(const std::string& line)>& parse,
                            std::vector<std::string>& kept, std::vector<std::string>& problems) {
    const std::vector<std::string> headerLines = Lines(header);
    const std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty()) continue;
        bool ours = false;
        for (const std::string& headerLine : headerLines) ours = ours || line == headerLine;
        if (ours) continue;
        if (line[0] == '#') {
            kept.push_back(line);
            continue;
        }
        const std::string reason = parse(line);
        if (reason.empty()) continue;
        kept.push_back(line);
        problems.push_back("line " + std::to_string(n + 1) + " (" + reason + ")");
    }
}

std::string NotUnderstoodMessage(const std::string& path, const std::vector<std::string>& problems,
                                 const std::string& what) {
    std::string message = path + ": ";
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        message += (i ? ", " : "") + problems[i];
    if (problems.size() > kProblemsShown)
        message += " and " + std::to_string(problems.size() - kProblemsShown) + " more";
    message += problems.size() == 1 ? " is not understood; it is kept as it is and not " + what
                                    : " are not understood; they are kept as they are and not " + what;
    return message;
}

}  // namespace zembrix::model
