#pragma once

#include <string>
#include <vector>

#include "model/entry_triggers.h"
#include "model/key_database.h"

namespace zembrix::model {

// The rules for Entries and Groups that hold whoever edits the table (the Entries page, a future
// command): a Group lives as long as it owns a used slot.

// Whether Group g owns no used slot (no Entry, no PortAssignment).
bool GroupIsEmpty(const KeyDatabase& db, int g);

// Removes Group g when it owns nothing any more; later Groups move down so that positions in every
// list stay their table indices. True when it was removed.
bool RemoveGroupIfEmpty(KeyDatabase& db, int g);

enum class DeleteEntryOutcome {
    kDeleted,           // the Entry is gone; its Group keeps other slots
    kDeletedWithGroup,  // it was its Group's last used slot: the Group went too
    kNoEntry,           // (g, k) holds no Entry: nothing changed
};

// Deletes the Entry of slot (g, k); a PortAssignment on the slot stays. A further Entry of the same
// button takes the slot (PromoteMoreEntry); `triggers` (may be null) then gets its trigger, and
// otherwise loses the deleted Entry's line.
DeleteEntryOutcome DeleteEntry(KeyDatabase& db, int g, int k, EntryTriggers* triggers = nullptr);

// After the Entry of slot (g, k), of the button `groupName` / `keyName`, went: the button's first
// further Entry (in trigger order) takes the slot, keeping the slot's PortAssignment, so that the
// button goes on doing what it did; `triggers` (may be null) gets its trigger. True when one did.
bool PromoteMoreEntry(KeyDatabase& db, int g, int k, const std::string& groupName, const std::string& keyName,
                      EntryTriggers* triggers);

// Whether deleting the Entry of slot (g, k) takes its Group too: no other slot of g is used, the
// slot carries no PortAssignment and its button has no further Entry.
bool GroupGoesWithEntry(const KeyDatabase& db, int g, int k);

// The questions before deleting, naming what goes: an Entry (and its Group when it is the last), or
// a Group with its Entries and Device Control bytes.
std::string DeleteEntryQuestion(const std::string& entryName, const std::string& groupName, bool groupGoes);
std::string DeleteGroupQuestion(const std::string& groupName, const std::vector<std::string>& entryNames,
                                int portAssignments);
// How many slots of Group g carry a PortAssignment.
int PortAssignmentsOf(const KeyDatabase& db, int g);

// Before the file fills the table: no slot counts as in use or as carrying a port byte.
void ClearSlotFlags(KeyDatabase& db);

}  // namespace zembrix::model
