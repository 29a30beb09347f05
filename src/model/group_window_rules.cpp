#include "model/group_window_rules.h"

#include <algorithm>

#include "model/atomic_file.h"

namespace zembrix::model {
namespace {

constexpr const char* kHeader =
    "# Zembrix: the window that makes a Group active while it is in front.\r\n"
    "# One Group a line: Group<TAB>Class<TAB>Title; an empty Class or Title matches any.\r\n";
constexpr size_t kFieldCount = 3;
// A message names this many lines at most; the rest are counted.
constexpr size_t kProblemsShown = 5;

std::string Escape(const std::string& field) {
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

// The fields of a rule line, or nullopt (with the reason) when it is not one.
std::optional<std::vector<std::string>> SplitFields(const std::string& line, std::string& reason) {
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
    if (fields.size() != kFieldCount) {
        reason = std::to_string(fields.size()) + " fields instead of " + std::to_string(kFieldCount);
        return std::nullopt;
    }
    return fields;
}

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

bool IsOurHeaderLine(const std::string& line) {
    for (const std::string& header : Lines(kHeader))
        if (line == header) return true;
    return false;
}

}  // namespace

std::string DescribeRuleWindow(const GroupWindowRule& rule) {
    std::string text;
    if (!rule.windowClass.empty()) text = "class " + rule.windowClass;
    if (!rule.windowTitle.empty()) text += (text.empty() ? "title " : ", title ") + rule.windowTitle;
    return text;
}

const GroupWindowRule* GroupWindowRules::Find(const std::string& group) const {
    auto found = std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) { return r.group == group; });
    return found == rules_.end() ? nullptr : &*found;
}

bool GroupWindowRules::Set(const GroupWindowRule& rule) {
    if (rule.windowClass.empty() && rule.windowTitle.empty()) return Clear(rule.group);
    auto found =
        std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) { return r.group == rule.group; });
    if (found == rules_.end()) {
        rules_.push_back(rule);
        return true;
    }
    if (*found == rule) return false;
    *found = rule;
    return true;
}

bool GroupWindowRules::Clear(const std::string& group) {
    return std::erase_if(rules_, [&](const GroupWindowRule& r) { return r.group == group; }) > 0;
}

bool GroupWindowRules::RenameGroup(const std::string& from, const std::string& to) {
    if (from == to || Find(from) == nullptr) return false;
    Clear(to);
    for (GroupWindowRule& rule : rules_)
        if (rule.group == from) rule.group = to;
    return true;
}

std::string GroupWindowRules::Text() const {
    std::string text = kHeader;
    for (const GroupWindowRule& rule : rules_) {
        text +=
            Escape(rule.group) + '\t' + Escape(rule.windowClass) + '\t' + Escape(rule.windowTitle) + "\r\n";
    }
    for (const std::string& line : keptLines_) text += line + "\r\n";
    return text;
}

GroupWindowRules GroupWindowRules::Parse(const std::string& text, std::vector<std::string>& problems) {
    GroupWindowRules parsed;
    const std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || IsOurHeaderLine(line)) continue;
        if (line[0] == '#') {
            parsed.keptLines_.push_back(line);
            continue;
        }
        std::string reason;
        std::optional<std::vector<std::string>> fields = SplitFields(line, reason);
        if (fields) {
            GroupWindowRule rule{(*fields)[0], (*fields)[1], (*fields)[2]};
            if (rule.group.empty())
                reason = "no Group name";
            else if (rule.windowClass.empty() && rule.windowTitle.empty())
                reason = "neither a class nor a title";
            else if (parsed.Find(rule.group) != nullptr)
                reason = "a second rule for Group " + rule.group;
            else
                parsed.rules_.push_back(std::move(rule));
        }
        if (reason.empty()) continue;
        parsed.keptLines_.push_back(line);
        problems.push_back("line " + std::to_string(n + 1) + " (" + reason + ")");
    }
    return parsed;
}

LoadedGroupWindowRules LoadGroupWindowRules(const std::string& path, MessageSink& sink) {
    LoadedGroupWindowRules loaded;
    std::string text;
    const ReadResult read = ReadFile(path, text);
    if (read.status == ReadStatus::kMissing) return loaded;
    if (!read.read()) {
        loaded.writable = false;
        sink.Notify(UnableToReadMessage(path, read.reason) + "; the Groups' windows are not changed there");
        return loaded;
    }
    std::vector<std::string> problems;
    loaded.rules = GroupWindowRules::Parse(text, problems);
    if (problems.empty()) return loaded;
    std::string message = path + ": ";
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        message += (i ? ", " : "") + problems[i];
    if (problems.size() > kProblemsShown)
        message += " and " + std::to_string(problems.size() - kProblemsShown) + " more";
    message += problems.size() == 1 ? " is not understood; it is kept as it is and not applied"
                                    : " are not understood; they are kept as they are and not applied";
    sink.Notify(message);
    return loaded;
}

bool SaveGroupWindowRules(const std::string& path, const LoadedGroupWindowRules& loaded, MessageSink& sink) {
    if (!loaded.writable) {
        sink.Notify("Not saved: " + path + " could not be read, and saving would replace what it holds");
        return false;
    }
    if (!WriteFileAtomically(path, loaded.rules.Text())) {
        sink.Notify("Unable to write " + path);
        return false;
    }
    return true;
}

}  // namespace zembrix::model
