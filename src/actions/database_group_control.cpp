#include "actions/database_group_control.h"

#include <algorithm>

namespace zembrix::actions {

std::string DatabaseGroupControl::inForce() const {
    const std::vector<std::string> groups = db_.GroupNamesCopy();
    // A window rule's Group when one is in force: the one whose Entries a press carries out.
    const int active = db_.groupInForce();
    return active >= 0 && active < static_cast<int>(groups.size()) ? groups[active] : std::string();
}

bool DatabaseGroupControl::SetByName(const std::string& name) {
    const std::vector<std::string> groups = db_.GroupNamesCopy();
    const auto found = std::find(groups.begin(), groups.end(), name);
    if (found == groups.end()) return false;
    const int index = static_cast<int>(found - groups.begin());
    if (choose_) {
        choose_(index);
        return true;
    }
    db_.SetActiveGroup(index);
    NotifyChanged();
    return true;
}

void DatabaseGroupControl::SetChangeListener(std::function<void()> listener) {
    const bool listening = static_cast<bool>(listener);
    {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    db_.SetCatalogListener(listening ? model::KeyDatabase::CatalogListener([this] { NotifyChanged(); })
                                     : nullptr);
}

void DatabaseGroupControl::NotifyChanged() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

}  // namespace zembrix::actions
