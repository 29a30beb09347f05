#include "model/slot_relinking.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "model/key_database_file.h"

namespace zembrix::model {
namespace {

struct Misplaced {
    int group = 0;
    EntrySlot entry;
};

using KeyIndex = std::unordered_map<std::string, int>;

// Beyond the learned keys a slot would fire the key learned next at its index, whatever its name.
bool IsOnAnotherKey(const KeyDatabase& db, int k, const EntrySlot& slot) {
    if (!slot.IsUsed() || slot.keyName.empty()) return false;
    return k >= db.keyCount() || slot.keyName != db.keyNames()[k];
}

std::string Report(int moved, const std::vector<std::string>& waiting) {
    std::string text = "Zembrix.bin does not match Remote.dat:";
    if (moved > 0)
        text +=
            " " + std::to_string(moved) + " Entries or PortAssignments were put back on their keys by name";
    if (moved > 0 && !waiting.empty()) text += ";";
    if (waiting.empty()) return text;
    text += " " + std::to_string(waiting.size()) + " wait for a key of their name (kept in " +
            kWaitingEntriesFileName + "):";
    for (size_t i = 0; i < waiting.size(); ++i) text += (i == 0 ? " " : ", ") + waiting[i];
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
                if (IsOnAnotherKey(db, k, db.Slot(g, k))) return true;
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
            if (!IsOnAnotherKey(db, k, slot)) continue;
            misplaced.push_back({g, std::move(slot)});
            slot = EntrySlot{};
        }
    }
    if (misplaced.empty()) return std::nullopt;

    int moved = 0;
    std::vector<std::string> waiting;
    for (Misplaced& slot : misplaced) {
        auto found = keyIndex.find(slot.entry.keyName);
        if (found != keyIndex.end() && found->second < kSlotsPerGroup &&
            !(*table)[slot.group][found->second].IsUsed()) {
            (*table)[slot.group][found->second] = std::move(slot.entry);
            ++moved;
        } else {
            const std::string& entry =
                slot.entry.entryName.empty() ? slot.entry.keyName : slot.entry.entryName;
            waiting.push_back(slot.entry.groupName + "/" + entry);
            db.waitingSlots.push_back(std::move(slot.entry));
        }
    }
    db.ReplaceGroupTable(std::move(*table));
    db.databaseModified = true;
    return Report(moved, waiting);
}

}  // namespace zembrix::model
