#include "model/group_window_rules.h"

#include <algorithm>

#include "model/atomic_file.h"
#include "model/tab_separated_lines.h"

namespace zembrix::model {
namespace {

constexpr const char* kHeader =
    "# Zembrix: the window that makes a Group active while it is in front.\r\n"
    "# One Group a line: Group<TAB>Class<TAB>Title; an empty Class or Title matches any.\r\n";
constexpr size_t kFieldCount = 3;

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
        text += EscapeField(rule.group) + '\t' + EscapeField(rule.windowClass) + '\t' +
                EscapeField(rule.windowTitle) + "\r\n";
    }
    for (const std::string& line : keptLines_) text += line + "\r\n";
    return text;
}

GroupWindowRules GroupWindowRules::Parse(const std::string& text, std::vector<std::string>& problems) {
    GroupWindowRules parsed;
    const auto parseRule = [&parsed](const std::string& line) {
        std::string reason;
        const std::optional<std::vector<std::string>> fields = SplitFields(line, kFieldCount, reason);
        if (!fields) return reason;
        GroupWindowRule rule{(*fields)[0], (*fields)[1], (*fields)[2]};
        if (rule.group.empty()) return std::string("no Group name");
        if (rule.windowClass.empty() && rule.windowTitle.empty())
            return std::string("neither a class nor a title");
        if (parsed.Find(rule.group) != nullptr) return "a second rule for Group " + rule.group;
        parsed.rules_.push_back(std::move(rule));
        return std::string();
    };
    ParseTabSeparatedLines(text, kHeader, parseRule, parsed.keptLines_, problems);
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
    sink.Notify(NotUnderstoodMessage(path, problems, "applied"));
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
