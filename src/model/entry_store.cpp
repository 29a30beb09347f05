#include "model/entry_store.h"

#include <algorithm>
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
    for (const MoreEntry& more : db.moreEntries.OfGroup(db.groupNames()[group]))
        names.push_back(more.entry.entryName);
    return names;
}

int KeyIndexNamed(const KeyDatabase& db, const std::string& keyName) {
    const std::vector<std::string>& names = db.keyNames();
    const auto found = std::find(names.begin(), names.end(), keyName);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Where the Entry of that name lives in the Group: its slot, or its button and trigger.
std::optional<SlotPlace> PlaceOfEntryNamed(const KeyDatabase& db, int group, const std::string& entryName) {
    for (int k = 0; k < kSlotsPerGroup; ++k) {
        const EntrySlot& slot = db.Slot(group, k);
        if (slot.entryInUse == 1 && slot.entryName == entryName) return SlotPlace{group, k};
    }
    if (std::optional<MoreEntry> more = db.moreEntries.Named(db.groupNames()[group], entryName))
        return SlotPlace{group, KeyIndexNamed(db, more->entry.keyName), more->trigger};
    return std::nullopt;
}

EntryTrigger TriggerOfSlot(const EntrySlot& slot, const EntryTriggers* triggers) {
    return triggers != nullptr ? triggers->Of(slot.groupName, slot.keyName) : EntryTrigger::kPress;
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
                            MessageSink& sink, EntryTriggers* triggers) {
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
    // Without triggers every Entry runs on a press: a second one of a button has no place.
    const EntryTrigger trigger = triggers != nullptr ? draft.trigger : EntryTrigger::kPress;

    int group = db.FindGroup(result.groupName);
    if (group >= 0) {
        result.entryName = StoredName(result.entryName, EntryNamesOf(db, group));
        const std::optional<SlotPlace> sameName = PlaceOfEntryNamed(db, group, result.entryName);
        if (sameName && replacing != sameName) {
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
            replacing = sameName;
        }
        // The button's slot holds one Entry; each other trigger of the button may hold one more.
        const EntrySlot& slot = db.Slot(group, key);
        const bool slotTaken = slot.entryInUse == 1 && replacing != SlotPlace{group, key};
        const std::optional<EntrySlot> sameTrigger =
            slot.entryInUse == 1 ? db.moreEntries.Find(slot.groupName, slot.keyName, trigger) : std::nullopt;
        const EntrySlot* refusing = nullptr;
        if (slotTaken && TriggerOfSlot(slot, triggers) == trigger)
            refusing = &slot;
        else if (sameTrigger && replacing != SlotPlace{group, key, trigger})
            refusing = &*sameTrigger;
        if (refusing != nullptr) {
            sink.Notify(KeyAlreadyAssociatedMessage(keyText, *refusing));
            result.outcome = StoreEntryOutcome::kKeyAlreadyAssociated;
            return result;
        }
        if (slotTaken) result.moreTrigger = trigger;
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

    // The slot's Entry that is replaced leaves its button's slot to that button's next Entry, unless
    // the new one takes it.
    std::optional<EntrySlot> replacedSlot;
    if (replacing) {
        result.replaced = replacing;
        result.replacedGroupName = db.groupNames()[replacing->group];
        if (replacing->more) {
            const std::string keyName =
                replacing->key >= 0 && replacing->key < db.keyCount() ? db.keyNames()[replacing->key] : "";
            const std::optional<EntrySlot> more =
                db.moreEntries.Find(result.replacedGroupName, keyName, *replacing->more);
            if (more) result.replacedEntryName = more->entryName;
            db.moreEntries.Remove(result.replacedGroupName, keyName, *replacing->more);
        } else {
            replacedSlot = db.Slot(replacing->group, replacing->key);
            result.replacedEntryName = replacedSlot->entryName;
            db.EditSlot(replacing->group, replacing->key, [](EntrySlot& slot) { slot.ClearEntry(); });
        }
    }
    EntrySlot entry = draft.action;
    entry.groupName = result.groupName;
    entry.entryName = result.entryName;
    entry.keyName = keyText;
    entry.entryInUse = 1;
    if (result.moreTrigger) {
        // Found by the names of the slot's Entry, as a press finds them.
        entry.groupName = db.Slot(group, key).groupName;
        entry.keyName = db.Slot(group, key).keyName;
        entry.portData = 0;
        entry.portAssigned = 0;
        db.moreEntries.Put(*result.moreTrigger, entry);
    } else {
        db.EditSlot(group, key, [&entry](EntrySlot& slot) {
            // A PortAssignment made on the Device Control page stays with the slot.
            entry.portData = slot.portData;
            entry.portAssigned = slot.portAssigned;
            slot = entry;
        });
        if (triggers != nullptr)
            result.triggersChanged = triggers->Set(entry.groupName, entry.keyName, trigger);
    }
    if (replacedSlot && replacing != SlotPlace{group, key}) {
        const bool promoted = PromoteMoreEntry(db, replacing->group, replacing->key, replacedSlot->groupName,
                                               replacedSlot->keyName, triggers);
        // Without a further Entry to take the slot, the line of the Entry that left it goes.
        if (triggers != nullptr &&
            (promoted || triggers->Set(replacedSlot->groupName, replacedSlot->keyName, EntryTrigger::kPress)))
            result.triggersChanged = true;
    }
    // An Entry moved to another Group may leave its old Group empty: it goes, as on Delete.
    if (replacing && replacing->group != group) RemoveGroupIfEmpty(db, replacing->group);
    db.databaseModified = true;
    result.outcome = StoreEntryOutcome::kStored;
    return result;
}

}  // namespace zembrix::model
