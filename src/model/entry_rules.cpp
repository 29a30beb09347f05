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

DeleteEntryOutcome DeleteEntry(KeyDatabase& db, int g, int k) {
    if (!KeyDatabase::IsValidSlot(g, k) || g >= db.groupCount() || db.Slot(g, k).entryInUse != 1)
        return DeleteEntryOutcome::kNoEntry;
    db.EditSlot(g, k, [](EntrySlot& slot) { slot.ClearEntry(); });
    return RemoveGroupIfEmpty(db, g) ? DeleteEntryOutcome::kDeletedWithGroup : DeleteEntryOutcome::kDeleted;
}

void ClearSlotFlags(KeyDatabase& db) {
    for (int g = 0; g < kGroupCount; ++g) {
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            const EntrySlot& slot = db.Slot(g, k);
            if (slot.portAssigned == 0 && slot.entryInUse == 0) continue;
            db.EditSlot(g, k, [](EntrySlot& s) {
                s.portAssigned = 0;
                s.entryInUse = 0;
            });
        }
    }
}

}  // namespace zembrix::model
