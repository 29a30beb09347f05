#include "model/entry_store.h"

#include <vector>

#include "model/entry_rules.h"
#include "model/legacy_text.h"

namespace zembrix::model {
namespace {

// Blanks only: a tab or a line break is part of the name.
std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> EntryNamesOf(const KeyDatabase& db, int group) {
    std::vector<std::string> names;
    for (int k = 0; k < kSlotsPerGroup; ++k)
        if (db.Slot(group, k).entryInUse == 1) names.push_back(db.Slot(group, k).entryName);
    return names;
}

int SlotOfEntryNamed(const KeyDatabase& db, int group, const std::string& entryName) {
    for (int k = 0; k < kSlotsPerGroup; ++k) {
        const EntrySlot& slot = db.Slot(group, k);
        if (slot.entryInUse == 1 && slot.entryName == entryName) return k;
    }
    return -1;
}

// The refusal of a draft that lacks something, before the database is looked at.
std::optional<StoreEntryOutcome> MissingPart(const EntryDraft& draft, const std::string& groupName,
                                             const std::string& entryName, MessageSink& sink) {
    const EntrySlot& action = draft.action;
    const bool launch = action.actionKind == kLaunchApplication;
    auto refuse = [&sink](StoreEntryOutcome outcome, const char* message) {
        sink.Notify(message);
        return outcome;
    };
    if (groupName.empty()) return refuse(StoreEntryOutcome::kGroupNameEmpty, kGroupNameEmptyMessage);
    if (entryName.empty()) return refuse(StoreEntryOutcome::kEntryNameEmpty, kEntryNameEmptyMessage);
    if (draft.key < 0) return refuse(StoreEntryOutcome::kNoKeySelected, kNoKeySelectedMessage);
    if (action.commandText.empty() && !launch)
        return refuse(StoreEntryOutcome::kCommandEmpty, kCommandEmptyMessage);
    if (launch && action.applicationPath.empty())
        return refuse(StoreEntryOutcome::kNoApplication, kNoApplicationMessage);
    if (action.actionKind == kTargetWindow && action.windowClass.empty() && action.windowTitle.empty()) {
        sink.NotifyError(kNoWindowSettingsMessage);
        return StoreEntryOutcome::kNoWindowSettings;
    }
    if (draft.key >= kSlotsPerGroup)
        return refuse(StoreEntryOutcome::kKeyHasNoSlot, kKeyHasNoEntrySlotMessage);
    return std::nullopt;
}

}  // namespace

std::string EntryExistsMessage(const std::string& entryName, const std::string& groupName) {
    return "Entry \"" + entryName + "\" already exists in group \"" + groupName + "\"";
}

std::string ReplaceEntryQuestion(const std::string& entryName, const std::string& groupName) {
    return EntryExistsMessage(entryName, groupName) + ". Do you want to replace it ?";
}

std::string KeyAlreadyAssociatedMessage(const std::string& keyText, const EntrySlot& slot) {
    return "Key \"" + keyText + "\" already associated with " + slot.groupName + "->" + slot.entryName;
}

StoreEntryResult StoreEntry(KeyDatabase& db, const EntryDraft& draft, std::optional<SlotPlace> replacing,
                            MessageSink& sink) {
    StoreEntryResult result;
    // A typed legacy name stands for the stored one it is shown as.
    result.groupName = StoredName(TrimBlanks(draft.groupName), db.groupNames());
    result.entryName = TrimBlanks(draft.entryName);
    if (const std::optional<StoreEntryOutcome> missing =
            MissingPart(draft, result.groupName, result.entryName, sink)) {
        result.outcome = *missing;
        return result;
    }
    const int key = draft.key;
    const std::string keyText = key < db.keyCount() ? db.keyNames()[key] : draft.keyText;

    int group = db.FindGroup(result.groupName);
    if (group >= 0) {
        result.entryName = StoredName(result.entryName, EntryNamesOf(db, group));
        const int sameName = SlotOfEntryNamed(db, group, result.entryName);
        if (sameName >= 0 && replacing != SlotPlace{group, sameName}) {
            // Update never overwrites another Entry; Add may, once the user says so.
            const std::string shownEntry = ShownText(result.entryName);
            const std::string shownGroup = ShownText(result.groupName);
            if (replacing) {
                sink.Notify(EntryExistsMessage(shownEntry, shownGroup));
                result.outcome = StoreEntryOutcome::kEntryExists;
                return result;
            }
            if (sink.Show(ReplaceEntryQuestion(shownEntry, shownGroup), MessageButtons::kYesNo,
                          MessageIcon::kQuestion) != MessageAnswer::kYes) {
                result.outcome = StoreEntryOutcome::kReplaceDeclined;
                return result;
            }
            replacing = SlotPlace{group, sameName};
        }
        const EntrySlot& slot = db.Slot(group, key);
        if (slot.entryInUse == 1 && replacing != SlotPlace{group, key}) {
            sink.Notify(KeyAlreadyAssociatedMessage(keyText, slot));
            result.outcome = StoreEntryOutcome::kKeyAlreadyAssociated;
            return result;
        }
    } else {
        // The Group is made before anything changes, so that a full table loses no Entry.
        const bool first = db.groupCount() == 0;
        group = db.groupCount() < kGroupCount ? db.AddGroup(result.groupName) : -1;
        if (group < 0) {
            sink.Notify(kMaxGroupsMessage);
            result.outcome = StoreEntryOutcome::kTooManyGroups;
            return result;
        }
        // The first Group becomes the one selected in the "Active Group" list.
        if (first) db.SetActiveGroup(0);
    }

    if (replacing) {
        result.replaced = replacing;
        result.replacedGroupName = db.groupNames()[replacing->group];
        result.replacedEntryName = db.Slot(replacing->group, replacing->key).entryName;
        db.EditSlot(replacing->group, replacing->key, [](EntrySlot& slot) { slot.ClearEntry(); });
    }
    EntrySlot entry = draft.action;
    entry.groupName = result.groupName;
    entry.entryName = result.entryName;
    entry.keyName = keyText;
    entry.entryInUse = 1;
    db.EditSlot(group, key, [&entry](EntrySlot& slot) {
        // A PortAssignment made on the Device Control page stays with the slot.
        entry.portData = slot.portData;
        entry.portAssigned = slot.portAssigned;
        slot = entry;
    });
    // An Entry moved to another Group may leave its old Group empty: it goes, as on Delete.
    if (replacing && replacing->group != group) RemoveGroupIfEmpty(db, replacing->group);
    db.databaseModified = true;
    result.outcome = StoreEntryOutcome::kStored;
    return result;
}

}  // namespace zembrix::model
