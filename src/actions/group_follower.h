#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "platform/focus_tracker.h"

namespace zembrix::actions {

// The Group whose Entries a press carries out, and why.
struct GroupInForce {
    int group = -1;  // -1 while there are no Groups
    std::string groupName;
    // The window whose rule put the Group in force (its class, else its title); empty when the
    // Group is the hand-chosen one.
    std::string forWindow;
    // The Group chosen by hand, in force again once no rule applies.
    std::string handChosenName;

    bool byRule() const { return !forWindow.empty(); }
    bool operator==(const GroupInForce&) const = default;
};

// "Group Video, for mpv", "Group Desk, chosen by hand", "No Group".
std::string DescribeGroupInForce(const GroupInForce& inForce);

// Whether the window matches the rule: its class and its title, each compared when the rule gives
// it, whole and without regard to case, as a target window is found.
bool RuleMatchesWindow(const model::GroupWindowRule& rule, const platform::FocusedWindow& window);

// Picks the Group in force as the focus moves: the first Group, in Group order, whose window rule
// matches the window in front, else the Group chosen by hand. The pick reaches recognition through
// the database (KeyDatabase::groupInForce); the hand-chosen Group stays the database's activeGroup,
// the one Zembrix.bin keeps, also when it is chosen while a rule is in force.
//
// Thread-safe: the focus tracker's thread, the window's and any other (a remote-control link) may
// call it at once. Listeners hear every change of Current() in the order the changes were made, on
// the thread that made it, with no lock of the follower's held but the one that keeps that order:
// a listener may read Current(), but must not change the follower.
class GroupFollower {
  public:
    using Listener = std::function<void(const GroupInForce&)>;

    explicit GroupFollower(model::KeyDatabase& db) : db_(db) {}
    GroupFollower(const GroupFollower&) = delete;
    GroupFollower& operator=(const GroupFollower&) = delete;

    void AddListener(Listener listener);
    void SetRules(const model::GroupWindowRules& rules);
    void OnFocusChanged(const platform::FocusedWindow& window);
    // The hand's choice of Group `group`; it is in force whenever no rule is.
    void ChooseByHand(int group);
    // The same by name (exact); false when no Group has that name.
    bool ChooseByHand(const std::string& groupName);
    // Looks again after the Groups changed (added, removed, loaded) or the hand's choice was set
    // on the database directly.
    void Refresh();

    GroupInForce Current() const;
    platform::FocusedWindow focusedWindow() const;

  private:
    void Evaluate();

    model::KeyDatabase& db_;
    std::mutex orderMutex_;  // held while a change is made and told, so changes are told in order
    std::vector<Listener> listeners_;
    mutable std::mutex mutex_;  // guards the members below
    std::vector<model::GroupWindowRule> rules_;
    platform::FocusedWindow window_;
    GroupInForce current_;
};

}  // namespace zembrix::actions
