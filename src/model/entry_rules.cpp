/*
 * Applies the lifetime rules of Groups and slots in a KeyDatabase, where a Group is removed once
 * none of its slots is used. DeleteEntry clears the slot's Entry, then lets the button's first
 * further Entry take the slot through PromoteMoreEntry, then removes the Group if it is now empty.
 * The file also builds the confirmation questions, counts a Group's port assignments, and resets
 * every slot's flags before a file is loaded.
 */
#include "model/entry_rules.h"

namespace zembrix::model {

bool GroupIsEmpty(const KeyDatabase& db, int g) {
    for (int k = 0; k < kSlotsPerGroup; ++k)
        if (db.Slot(g, k).IsUsed()) return false;
    return true;
}

bool RemoveGroupIfEmpty(KeyDatabase& db, int g) {
    if (g < 0 || g >= db.groupCount() || !GroupIsEmpty(db, g)) return false;
    db.RemoveGroup(g);
    return true;
}

DeleteEntryOutcome DeleteEntry(KeyDatabase& db, int g, int k, EntryTriggers* triggers) {
    // IsValidSlot and groupCount are checked before Slot is read, so an out-of-range (g, k) is
    // never indexed.
    if (!KeyDatabase::IsValidSlot(g, k) || g >= db.groupCount() || db.Slot(g, k).entryInUse != 1)
        return DeleteEntryOutcome::kNoEntry;
    // The names are copied before ClearEntry, because the further Entries are looked up by them
    // after the slot is emptied.
    const std::string groupName = db.Slot(g, k).groupName;
    const std::string keyName = db.Slot(g, k).keyName;
    db.EditSlot(g, k, [](EntrySlot& slot) { slot.ClearEntry(); });
    // A promoted Entry's trigger is recorded by PromoteMoreEntry; otherwise setting kPress erases
    // the button's trigger line.
    if (!PromoteMoreEntry(db, g, k, groupName, keyName, triggers) && triggers != nullptr)
        triggers->Set(groupName, keyName, EntryTrigger::kPress);
    // This runs after promotion, so a Group that a further Entry keeps alive stays.
    return RemoveGroupIfEmpty(db, g) ? DeleteEntryOutcome::kDeletedWithGroup : DeleteEntryOutcome::kDeleted;
}

bool PromoteMoreEntry(KeyDatabase& db, int g, int k, const std::string& groupName, const std::string& keyName,
                      EntryTriggers* triggers) {
    // A slot that still holds an Entry is never overwritten.
    if (!KeyDatabase::IsValidSlot(g, k) || db.Slot(g, k).entryInUse == 1) return false;
    const std::vector<MoreEntry> more = db.moreEntries.OfButton(groupName, keyName);
    if (more.empty()) return false;
    // `more` is a local copy, so `first` stays valid after Remove drops it from moreEntries.
    const MoreEntry& first = more.front();
    db.moreEntries.Remove(groupName, keyName, first.trigger);
    db.EditSlot(g, k, [&first](EntrySlot& slot) {
        EntrySlot entry = first.entry;
        entry.portData = slot.portData;
        entry.portAssigned = slot.portAssigned;
        slot = entry;
    });
    if (triggers != nullptr) triggers->Set(groupName, keyName, first.trigger);
    return true;
}

bool GroupGoesWithEntry(const KeyDatabase& db, int g, int k) {
    // A further Entry would be promoted into the slot, so the Group survives.
    if (db.moreEntries.HasButton(db.Slot(g, k).groupName, db.Slot(g, k).keyName)) return false;
    for (int other = 0; other < kSlotsPerGroup; ++other)
        if (other != k && db.Slot(g, other).IsUsed()) return false;
    // A PortAssignment keeps the slot used after ClearEntry, so the Group stays.
    return db.Slot(g, k).portAssigned != 1;
}

std::string DeleteEntryQuestion(const std::string& entryName, const std::string& groupName, bool groupGoes) {
    std::string question = "Delete the Entry \"" + entryName + "\" of the Group \"" + groupName + "\"?";
    if (groupGoes) question += " It is the Group's last Entry: the Group goes with it.";
    return question;
}

std::string DeleteGroupQuestion(const std::string& groupName, const std::vector<std::string>& entryNames,
                                int portAssignments) {
    std::string question = "Delete the Group \"" + groupName + "\"";
    if (!entryNames.empty()) {
        // Entries {"A", "B"} give: Delete the Group "G" and its 2 Entries (A, B)?
        question += " and its " + std::to_string(entryNames.size()) +
                    (entryNames.size() == 1 ? " Entry (" : " Entries (");
        for (size_t i = 0; i < entryNames.size(); ++i) question += (i > 0 ? ", " : "") + entryNames[i];
        question += ")";
    }
    question += "?";
    if (portAssignments > 0)
        question += " Its " + std::to_string(portAssignments) +
                    (portAssignments == 1 ? " Device Control byte goes" : " Device Control bytes go") +
                    " too.";
    return question;
}

int PortAssignmentsOf(const KeyDatabase& db, int g) {
    int count = 0;
    // The comparison adds 1 for each assigned slot and 0 otherwise.
    for (int k = 0; k < kSlotsPerGroup; ++k) count += db.Slot(g, k).portAssigned == 1;
    return count;
}

void ClearSlotFlags(KeyDatabase& db) {
    // This loops over all kGroupCount table Groups, not just groupCount, so no stale flag survives
    // in an unused Group.
    for (int g = 0; g < kGroupCount; ++g) {
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            const EntrySlot& slot = db.Slot(g, k);
            // Only slots with a flag set go through EditSlot.
            if (slot.portAssigned == 0 && slot.entryInUse == 0) continue;
            db.EditSlot(g, k, [](EntrySlot& s) {
                s.portAssigned = 0;
                s.entryInUse = 0;
            });
        }
    }
}

}  // namespace zembrix::model
