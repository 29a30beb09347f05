#pragma once

#include <functional>
#include <mutex>

#include "actions/group_control.h"
#include "model/key_database.h"

namespace zembrix::actions {

// The key database's Groups and the Group in force (a window rule's, else the hand-chosen one).
// Choosing goes through `choose` (the window moves its Group list there, which makes the Group
// active; without it the active Group is set directly). While a listener is set it is also the
// database's catalog listener: every change of the key or Group names reaches it, whoever made it.
class DatabaseGroupControl : public GroupControl {
  public:
    using Chooser = std::function<void(int groupIndex)>;
    explicit DatabaseGroupControl(model::KeyDatabase& db, Chooser choose = nullptr)
        : db_(db), choose_(std::move(choose)) {}
    ~DatabaseGroupControl() override { SetChangeListener(nullptr); }

    std::vector<std::string> names() const override { return db_.GroupNamesCopy(); }
    std::string inForce() const override;
    bool SetByName(const std::string& name) override;
    void SetChangeListener(std::function<void()> listener) override;
    // For whoever changes the Groups or the active Group: tells the listener.
    void NotifyChanged();

  private:
    model::KeyDatabase& db_;
    Chooser choose_;
    std::mutex mutex_;  // guards listener_
    std::function<void()> listener_;
};

}  // namespace zembrix::actions
