#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/entry_slot.h"
#include "model/entry_store.h"
#include "model/entry_triggers.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "platform/window_picker.h"
#include "ui/page.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zembrix::ui {

class GroupCombo;
class KeyCaptureEdit;
class StatusLabel;
class TargetWindowDialog;

// The Group window rules ask for a Group name as storing an Entry does, in the same words.
using model::kGroupNameEmptyMessage;
constexpr const char* kNoEntrySelectedMessage = "Error : No Entry selected ";
// The Group named for a window rule has no Entry yet.
std::string NoSuchGroupMessage(const std::string& groupName);
// Entry Info texts of an Entry: "Top Window" / "Specific Window" / "Launch Application", and the
// matcher or the application path.
std::string WindowText(const model::EntrySlot& slot);
std::string InfoText(const model::EntrySlot& slot);

// The "Application Control" page: Groups and their Entries as a tree (ROOT, Groups in index order,
// Entries in the order they were added), the editor that adds an Entry (and, with its first Entry, its
// Group), deleting Entries, and the details of the selected Entry.
class EntriesPage : public Page {
    Q_OBJECT
  public:
    // Asks for the program or document to launch; an empty result is Cancel.
    using OpenFileChooser = std::function<QString(QWidget* parent, const QString& filter)>;

    // releaseSystemKeyMode ends "Allow To Enter System Key" (the Settings page's) after an Entry is
    // stored. picker finds the target window for the finder (null: none can be picked).
    EntriesPage(model::KeyDatabase& db, model::MessageSink& sink, std::function<void()> releaseSystemKeyMode,
                std::unique_ptr<platform::WindowPicker> picker, QWidget* parent = nullptr);
    ~EntriesPage() override;

    void RebuildFromModel() override;

    void AddEntry();
    // Replaces the selected Entry with the editor's values (the checks of Add apply).
    void UpdateEntry();
    // Deletes the selected Entry, or the selected Group with all it holds, once the user says so.
    void DeleteEntry();
    void ShowSelectedItem(QTreeWidgetItem* item);
    void ChooseTopWindow();
    void ChooseTargetWindow();
    void ChooseLaunchApplication();
    void OpenTargetWindowSettings();
    void BrowseApplication();
    // The window that makes the Group named in the Group box active while it is in front: set with
    // the finder or typed in a "Group Window" dialog, or cleared.
    void OpenGroupWindow();
    void ClearGroupWindow();

    // The Groups' window rules the page shows and changes; `save` writes and applies them after each
    // change, false when they could not be written (the change is then taken back). Without them
    // the page offers no Group windows.
    void SetGroupWindowRules(model::GroupWindowRules* rules, std::function<bool()> save);

    // When each Entry runs (on a press, held, long, double); `save` writes them after each change,
    // false when they could not be written. Without them the page offers no choice: every Entry
    // runs on a press.
    void SetEntryTriggers(model::EntryTriggers* triggers, std::function<bool()> save);

    // "Enable Title/Class String Editing" off makes the finder's title and class read-only.
    void SetReadOnlyStrings(bool readOnly);
    void SetOpenFileChooser(OpenFileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The Entry last shown by ShowSelectedItem, with its Group and slot; group -1 before any.
    struct SelectedEntry {
        model::EntrySlot slot;
        int group = -1;
        int key = -1;
        // A further Entry of the key's button (model::MoreEntries): its trigger; none for the slot's.
        std::optional<model::EntryTrigger> more;
    };
    const SelectedEntry& selectedEntry() const { return selected_; }

    // The controls as the user reaches them (tests, screenshots).
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* groupNameBox() const { return groupNameBox_; }
    QLineEdit* entryNameBox() const { return entryNameBox_; }
    GroupCombo* keyList() const { return keyList_; }
    KeyCaptureEdit* commandBox() const { return commandBox_; }
    QRadioButton* topWindowButton() const { return topWindowButton_; }
    QRadioButton* targetWindowButton() const { return targetWindowButton_; }
    QRadioButton* launchButton() const { return launchButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QLineEdit* applicationPathBox() const { return applicationPathBox_; }
    QPushButton* browseButton() const { return browseButton_; }
    QCheckBox* repeatDelayBox() const { return repeatDelayBox_; }
    // "When": Pressed, Held, Long press, Double press (in model::EntryTrigger order).
    QComboBox* whenBox() const { return whenBox_; }
    QAbstractButton* addButton() const { return addButton_; }
    QPushButton* updateButton() const { return updateButton_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    // Made when first wanted: the start does not need them.
    TargetWindowDialog* targetWindowDialog();
    TargetWindowDialog* groupWindowDialog();
    QPushButton* groupWindowButton() const { return groupWindowButton_; }
    QAbstractButton* clearGroupWindowButton() const { return clearGroupWindowButton_; }
    // Entry Info values in the order Entry Name, Group Name, Key Name, Command, Window, Info, When.
    std::vector<QString> entryInfo() const;

  protected:
    void OnReturnPressed() override { AddEntry(); }

  private:
    void BuildLayout();
    void BuildEntryInfo();
    void SetActionControls(bool settings, bool application);
    void ClearEntryInfo();
    std::vector<QWidget*> InfoValues() const;
    // fillEditor: a click on the item, which also loads the editor (the Group name, or a whole Entry).
    void ShowItem(QTreeWidgetItem* item, bool fillEditor);
    void LoadEditor(const model::EntrySlot& slot, int key, model::EntryTrigger trigger);
    // The Entry Info and the selection of an Entry found in Group `group`.
    void ShowEntry(const model::EntrySlot& slot, int group, int key, std::optional<model::EntryTrigger> more,
                   bool fillEditor);
    // Add (replacing nothing, or after asking an Entry of the same name) and Update (replacing the
    // selected Entry) in one.
    void StoreEntry(std::optional<model::SlotPlace> replacing);
    model::EntryTrigger TriggerOf(const model::EntrySlot& slot) const;
    bool SelectionIsCurrentEntry() const;
    // By the stored bytes of the names.
    void SelectEntryItem(const std::string& group, const std::string& entry);
    // What the editor's action controls say: the action, its command or application, its window.
    model::EntrySlot ActionFromEditor();
    // The names of Group g's Entries, those of its slots and the further ones of its buttons.
    std::vector<std::string> EntryNamesInOrder(int group);
    void Changed();
    // The Group named in the Group box that exists, or nothing after saying why.
    std::optional<std::string> GroupForWindowRule();
    bool StoreGroupWindowRule(const std::function<bool(model::GroupWindowRules&)>& change);
    void ShowGroupWindowRule();
    void DeleteGroup(QTreeWidgetItem* item);

    model::KeyDatabase& db_;
    model::MessageSink& sink_;
    std::function<void()> releaseSystemKeyMode_;
    OpenFileChooser chooseFile_;
    SelectedEntry selected_;
    // Entry names per Group name in the order they were added, so that the tree keeps that order
    // when it is rebuilt from the slots (which are in key order).
    std::map<std::string, std::vector<std::string>> entryOrder_;
    std::set<std::string> expandGroups_;

    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* root_ = nullptr;
    QLineEdit* groupNameBox_ = nullptr;
    QLineEdit* entryNameBox_ = nullptr;
    GroupCombo* keyList_ = nullptr;
    KeyCaptureEdit* commandBox_ = nullptr;
    QRadioButton* topWindowButton_ = nullptr;
    QRadioButton* targetWindowButton_ = nullptr;
    QRadioButton* launchButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QLineEdit* applicationPathBox_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QCheckBox* repeatDelayBox_ = nullptr;
    QComboBox* whenBox_ = nullptr;
    QAbstractButton* addButton_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    StatusLabel* infoEntryName_ = nullptr;
    StatusLabel* infoGroupName_ = nullptr;
    StatusLabel* infoKeyName_ = nullptr;
    QLineEdit* infoCommand_ = nullptr;
    StatusLabel* infoWindow_ = nullptr;
    QLineEdit* infoText_ = nullptr;
    StatusLabel* infoWhen_ = nullptr;
    TargetWindowDialog* targetDialog_ = nullptr;
    std::unique_ptr<platform::WindowPicker> targetPicker_;  // until the dialog is made
    std::optional<bool> readOnlyStrings_;                   // for the dialog, until it is made
    TargetWindowDialog* groupWindowDialog_ = nullptr;
    QPushButton* groupWindowButton_ = nullptr;
    QAbstractButton* clearGroupWindowButton_ = nullptr;
    model::GroupWindowRules* groupWindowRules_ = nullptr;
    std::function<bool()> saveGroupWindowRules_;
    model::EntryTriggers* entryTriggers_ = nullptr;
    std::function<bool()> saveEntryTriggers_;
};

}  // namespace zembrix::ui
