#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/message_sink.h"

namespace zembrix::model {

constexpr const char* kGroupWindowsFileName = "GroupWindows.txt";

// The window that puts a Group in force while it is in front: its class and its title, each
// compared only when not empty, whole and without regard to case, as target windows are found.
// Rules name their Group, so that a rule stays with its Group when Groups before it go; a rule
// whose Group is gone is kept and applies again when a Group of that name comes back.
struct GroupWindowRule {
    std::string group;
    std::string windowClass;
    std::string windowTitle;

    bool operator==(const GroupWindowRule&) const = default;
};

// "class mpv", "title Chapter 2", "class mpv, title Chapter 2": how the rule is shown.
std::string DescribeRuleWindow(const GroupWindowRule& rule);

// The rules of GroupWindows.txt, at most one per Group, in the order they were set, and the lines
// of the file that could not be read: those are written back as they were, so that a line of a
// later version, or one damaged by hand, is never lost by a save.
//
// The file, UTF-8 with CR LF line ends: lines starting with '#' are comments; every other line is
// one rule, "Group<TAB>Class<TAB>Title", where an empty Class or Title matches any; a tab, a line
// break or a backslash inside a field is written \t, \n, \r or \\.
class GroupWindowRules {
  public:
    const std::vector<GroupWindowRule>& rules() const { return rules_; }
    // Lines kept as they were read (a comment of the user's, a line not understood).
    const std::vector<std::string>& keptLines() const { return keptLines_; }

    // The rule of `group` (exact name), or nullptr.
    const GroupWindowRule* Find(const std::string& group) const;
    // Sets the rule of rule.group, replacing its old one; a rule with neither class nor title
    // clears it instead. False when nothing changed.
    bool Set(const GroupWindowRule& rule);
    bool Clear(const std::string& group);
    // The renamed Group takes its rule along (replacing a rule of the new name).
    bool RenameGroup(const std::string& from, const std::string& to);

    // The file's text, and the rules read back from it: `problems` gets one text per line that
    // was not understood (that line is kept).
    std::string Text() const;
    static GroupWindowRules Parse(const std::string& text, std::vector<std::string>& problems);

  private:
    std::vector<GroupWindowRule> rules_;
    std::vector<std::string> keptLines_;
};

// The rules file of a folder as read at start: the rules, and whether the file may be written
// (one that exists but could not be read is never replaced).
struct LoadedGroupWindowRules {
    GroupWindowRules rules;
    bool writable = true;
};

// Reads `path`; a missing file is no rules. The lines not understood, or a file that cannot be
// read, are told to `sink` in one message.
LoadedGroupWindowRules LoadGroupWindowRules(const std::string& path, MessageSink& sink);

// Replaces `path` with the rules (written whole or not at all); false, with the reason told to
// `sink`, when it could not be written or was not read.
bool SaveGroupWindowRules(const std::string& path, const LoadedGroupWindowRules& loaded, MessageSink& sink);

}  // namespace zembrix::model
