#include "actions/group_follower.h"

#include "actions/target_window_finder.h"

namespace zembrix::actions {

std::string DescribeGroupInForce(const GroupInForce& inForce) {
    if (inForce.group < 0) return "No Group";
    if (inForce.byRule()) return "Group " + inForce.groupName + ", for " + inForce.forWindow;
    return "Group " + inForce.groupName + ", chosen by hand";
}

bool RuleMatchesWindow(const model::GroupWindowRule& rule, const platform::FocusedWindow& window) {
    if (rule.windowClass.empty() && rule.windowTitle.empty()) return false;
    if (!rule.windowClass.empty() && !SameTextIgnoringCase(rule.windowClass, window.className)) return false;
    if (!rule.windowTitle.empty() && !SameTextIgnoringCase(rule.windowTitle, window.title)) return false;
    return true;
}

void GroupFollower::AddListener(Listener listener) {
    std::lock_guard order(orderMutex_);
    listeners_.push_back(std::move(listener));
}

void GroupFollower::SetRules(const model::GroupWindowRules& rules) {
    {
        std::lock_guard lock(mutex_);
        rules_ = rules.rules();
    }
    Evaluate();
}

void GroupFollower::OnFocusChanged(const platform::FocusedWindow& window) {
    {
        std::lock_guard lock(mutex_);
        window_ = window;
    }
    Evaluate();
}

void GroupFollower::ChooseByHand(int group) {
    db_.SetActiveGroup(group);
    Evaluate();
}

bool GroupFollower::ChooseByHand(const std::string& groupName) {
    const std::vector<std::string> names = db_.GroupNamesCopy();
    for (size_t g = 0; g < names.size(); ++g) {
        if (names[g] != groupName) continue;
        ChooseByHand(static_cast<int>(g));
        return true;
    }
    return false;
}

void GroupFollower::Refresh() { Evaluate(); }

GroupInForce GroupFollower::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

platform::FocusedWindow GroupFollower::focusedWindow() const {
    std::lock_guard lock(mutex_);
    return window_;
}

void GroupFollower::Evaluate() {
    std::lock_guard order(orderMutex_);
    GroupInForce state;
    {
        std::lock_guard lock(mutex_);
        const std::vector<std::string> names = db_.GroupNamesCopy();
        int byRule = -1;
        for (size_t g = 0; g < names.size() && byRule < 0; ++g) {
            for (const model::GroupWindowRule& rule : rules_) {
                if (rule.group != names[g] || !RuleMatchesWindow(rule, window_)) continue;
                byRule = static_cast<int>(g);
                state.forWindow = window_.className.empty() ? window_.title : window_.className;
                break;
            }
        }
        db_.SetWindowRuleGroup(byRule);
        const int hand = db_.activeGroup();
        if (hand >= 0 && hand < static_cast<int>(names.size())) state.handChosenName = names[hand];
        state.group = byRule >= 0 ? byRule : (state.handChosenName.empty() ? -1 : hand);
        if (state.group >= 0) state.groupName = names[state.group];
        if (state == current_) return;
        current_ = state;
    }
    for (const Listener& listener : listeners_) listener(state);
}

}  // namespace zembrix::actions
