#include "model/slot_relinking.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace zembrix::model {
namespace {

struct Misplaced {
    int group = 0;
    EntrySlot entry;
};

using KeyIndex = std::unordered_map<std::string, int>;

// Beyond the learned keys a slot is misplaced only when a key of its name is there to take it.
bool IsOnAnotherKey(const KeyDatabase& db, const KeyIndex& keyIndex, int k, const EntrySlot& slot) {
    if (!slot.IsUsed() || slot.keyName.empty()) return false;
    if (k < db.keyCount()) return slot.keyName != db.keyNames()[k];
    return keyIndex.count(slot.keyName) > 0;
}

std::string Report(int moved, const std::vector<std::string>& lost) {
    std::string text = "Zembrix.bin does not match Remote.dat: " + std::to_string(moved) +
                       " Entries or PortAssignments were put back on their keys by name";
    if (lost.empty()) return text;
    text += "; " + std::to_string(lost.size()) +
            " were removed because Remote.dat has no free key of their name:";
    for (size_t i = 0; i < lost.size(); ++i) text += (i == 0 ? " " : ", ") + lost[i];
    return text;
}

}  // namespace

std::optional<std::string> RelinkSlotsByKeyName(KeyDatabase& db) {
    KeyIndex keyIndex;
    for (int k = db.keyCount() - 1; k >= 0; --k) keyIndex[db.keyNames()[k]] = k;
    // Files that match, the usual case, are looked through without copying the table.
    const auto anyMisplaced = [&] {
        for (int g = 0; g < kGroupCount; ++g) {
            for (int k = 0; k < kSlotsPerGroup; ++k) {
                if (IsOnAnotherKey(db, keyIndex, k, db.Slot(g, k))) return true;
            }
        }
        return false;
    };
    if (!anyMisplaced()) return std::nullopt;
    auto table = std::make_unique<KeyDatabase::GroupTable>(db.groupTable());
    std::vector<Misplaced> misplaced;
    for (int g = 0; g < kGroupCount; ++g) {
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            EntrySlot& slot = (*table)[g][k];
            if (!IsOnAnotherKey(db, keyIndex, k, slot)) continue;
            misplaced.push_back({g, std::move(slot)});
            slot = EntrySlot{};
        }
    }
    if (misplaced.empty()) return std::nullopt;

    int moved = 0;
    std::vector<std::string> lost;
    for (Misplaced& slot : misplaced) {
        auto found = keyIndex.find(slot.entry.keyName);
        if (found != keyIndex.end() && found->second < kSlotsPerGroup &&
            !(*table)[slot.group][found->second].IsUsed()) {
            (*table)[slot.group][found->second] = std::move(slot.entry);
            ++moved;
        } else {
            const std::string& entry =
                slot.entry.entryName.empty() ? slot.entry.keyName : slot.entry.entryName;
            lost.push_back(slot.entry.groupName + "/" + entry);
        }
    }
    db.ReplaceGroupTable(std::move(*table));
    db.databaseModified = true;
    return Report(moved, lost);
}

}  // namespace zembrix::model
