#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/entry_slot.h"
#include "model/key_carriers.h"
#include "model/key_templates.h"
#include "model/more_entries.h"
#include "model/unreadable_files.h"

namespace zembrix::model {

constexpr int kGroupCount = 30;
constexpr int kSlotsPerGroup = 100;

// A used slot of the Group table with the name of the key it belongs to.
struct SlotOnKey {
    int group = 0;
    int slot = 0;      // its index before the keys were replaced
    int newSlot = -1;  // its index after, -1 when its key is gone
    std::string keyName;
    EntrySlot entry;
};

// What replacing the learned keys does to the used slots, in Group, slot order.
struct KeyReplacementPlan {
    std::vector<SlotOnKey> kept;     // their key name is among the new keys
    std::vector<SlotOnKey> removed;  // their key name is not (or its key lies beyond the slots)

    int CountEntries(bool ofRemoved) const;
    int CountPortRows(bool ofRemoved) const;
};

// The one in-memory store of learned keys, Groups with their Entries, PortAssignments and the
// active Group.
//
// Threading: only the UI thread changes the database, and it may read everything without a lock.
// The recognition thread reads the learned keys through an immutable snapshot (Templates()) and
// copies single slots under the lock (SlotCopy()), so every write here takes the lock and every
// key edit publishes a fresh snapshot. No lock is ever held while calling out.
class KeyDatabase {
  public:
    using GroupTable = std::array<std::array<EntrySlot, kSlotsPerGroup>, kGroupCount>;

    KeyDatabase();
    KeyDatabase(const KeyDatabase&) = delete;
    KeyDatabase& operator=(const KeyDatabase&) = delete;

    // --- Learned keys, stored column-wise. Read on the UI thread. ---
    const std::vector<std::string>& keyNames() const { return keyNames_; }
    const std::vector<int32_t>& keySampleCounts() const { return keySampleCounts_; }
    const std::vector<int32_t>& keySampleStarts() const { return keySampleStarts_; }
    const std::vector<uint32_t>& keySamples() const { return keySamples_; }
    int32_t keyCount() const { return static_cast<int32_t>(keyNames_.size()); }

    RemoteKey GetKey(int k) const;
    void ClearKeys();
    // Adds a key after the others; the waiting slots of its name attach to it (AttachWaitingSlots).
    void AppendKey(const std::string& name, const std::vector<uint32_t>& samples);
    // Gives key k new samples; its name, its index and so its slot in every Group stay (re-learning).
    // An index out of range does nothing.
    void ReplaceKeySamples(int k, const std::vector<uint32_t>& samples);
    // Removes key k and, when k < 100, slot k of every Group (later slots move down, slot 99
    // becomes empty), so each Entry and PortAssignment stays with its key.
    void DeleteKey(int k);
    // Replaces every key at once (loading, importing): one snapshot instead of one per key.
    void ReplaceKeys(const std::vector<RemoteKey>& keys);
    // What ReplaceKeysKeepingSlots(keys) would do, without doing it (for the question before it).
    KeyReplacementPlan PlanKeyReplacement(const std::vector<RemoteKey>& keys) const;
    // Replaces every key and keeps each Entry and PortAssignment on its key by name: in every Group
    // a used slot moves to the index of the first new key of its key's name, and is emptied when
    // there is none (or a slot of the same Group took that index first). A Group that loses its last
    // used slot is removed, as when its last Entry is deleted. Waiting slots whose key came with the
    // new keys attach to it. Returns the plan it carried out.
    KeyReplacementPlan ReplaceKeysKeepingSlots(const std::vector<RemoteKey>& keys);

    // --- Group table. ---
    static bool IsValidSlot(int g, int k) {
        return g >= 0 && g < kGroupCount && k >= 0 && k < kSlotsPerGroup;
    }
    // UI-thread read access; g in 0..29, k in 0..99.
    const EntrySlot& Slot(int g, int k) const { return groupTable_[g][k]; }
    const GroupTable& groupTable() const { return groupTable_; }
    // Any-thread consistent copy of one slot; nullopt when (g, k) lies outside the table.
    std::optional<EntrySlot> SlotCopy(int g, int k) const;
    // UI-thread writes; each runs under the lock.
    void SetSlot(int g, int k, const EntrySlot& slot);
    void EditSlot(int g, int k, const std::function<void(EntrySlot&)>& edit);
    void ReplaceGroupTable(const GroupTable& table);
    // Loading hands over a freshly read table whole, without copying its strings.
    void ReplaceGroupTable(GroupTable&& table);
    void ClearGroupTable();
    // One slot of a table being loaded; storedGroup is the Group index the file gave it.
    struct PlacedSlot {
        int storedGroup = 0;
        int slot = 0;
        EntrySlot entry;
        int group = 0;
    };
    // Loading: every slot emptied, then `slots` put at (group, slot), without building a whole table.
    void ReplaceSlots(std::vector<PlacedSlot>&& slots);
    int CountUsedSlots() const;

    // --- Groups: index = position, in creation order. A Group's name is kept here so that every
    // list of Groups can be rendered from the model in index order. ---
    const std::vector<std::string>& groupNames() const { return groupNames_; }
    // Any-thread copy of the names, taken under the lock.
    std::vector<std::string> GroupNamesCopy() const;
    int groupCount() const { return static_cast<int>(groupNames_.size()); }
    // Exact (case-sensitive) lookup; -1 when absent.
    int FindGroup(const std::string& name) const;
    // Appends a Group; returns its index, or -1 when kGroupCount Groups exist already.
    int AddGroup(const std::string& name);
    // Removes Group g: the slots of later Groups move down one Group, the last becomes empty, and
    // activeGroup follows its Group (or falls back to 0 when its own Group is removed).
    void RemoveGroup(int g);
    void SetGroupNames(const std::vector<std::string>& names);

    // --- Other members. ---
    // The Group chosen by hand (the "Active Group" list, the hot keys); the one Zembrix.bin keeps.
    int32_t activeGroup() const { return activeGroup_.load(std::memory_order_relaxed); }
    void SetActiveGroup(int32_t g);
    // Any thread: makes the Group named `name` (exact) the active one; false, nothing changed, when
    // no Group has that name.
    bool ActivateGroupNamed(const std::string& name);
    // Told of every change of the active Group (chosen, activated by name, moved by a removed
    // Group, loaded), on the thread that made it and with no lock held; `name` is empty when the
    // index names no Group. Set before any other thread uses the database.
    using ActiveGroupListener = std::function<void(int32_t group, const std::string& name)>;
    void SetActiveGroupListener(ActiveGroupListener listener) { activeGroupListener_ = std::move(listener); }
    // Told after every change of the key names or samples or of the Group names, on the thread that
    // made it, with the database's lock held: it must only note the change (an atomic, a wake-up),
    // never call back into the database. One listener; any thread.
    using CatalogListener = std::function<void()>;
    void SetCatalogListener(CatalogListener listener) {
        std::lock_guard lock(mutex_);
        catalogListener_ = std::move(listener);
    }
    // The Group that the rule of the window in front puts in force over the hand-chosen one, -1
    // while no rule does; never stored. Any thread.
    int32_t windowRuleGroup() const { return windowRuleGroup_.load(std::memory_order_relaxed); }
    void SetWindowRuleGroup(int32_t g) { windowRuleGroup_.store(g, std::memory_order_relaxed); }
    // The Group whose Entries a press carries out: the window rule's, else the hand-chosen one.
    int32_t groupInForce() const {
        const int32_t byRule = windowRuleGroup();
        return byRule >= 0 ? byRule : activeGroup();
    }

    // --- Kept with the keys and the Group table, and saved with them (UI thread only). ---
    // The carrier of each key that does not send at 38 kHz.
    KeyCarriers carriers;
    // Slots (Entries, PortAssignments) whose key name is not among the learned keys, in the order
    // they were put aside: no press fires them, nothing drops them but an explicit Delete, and each
    // goes back into its Group as soon as a key of its name is learned or imported.
    std::vector<EntrySlot> waitingSlots;
    // Puts each waiting slot whose key now exists (among the first 100) on that key in its Group
    // (made when it is gone and there is room) where that slot is free. Returns the "Group/Entry"
    // names of those put back, in order, and marks the database modified when there are any.
    std::vector<std::string> AttachWaitingSlots();
    // The further Entries of buttons (MoreEntries.bin): they live while their button's slot holds an
    // Entry. Removing a Group or a key, or replacing the keys, drops those left without one.
    // Also read by the recognition thread (it locks itself).
    MoreEntries moreEntries;

    bool databaseModified = false;
    std::string workingDirectory = ".";
    // The data files found but not read; their saves are refused (UI thread only).
    UnreadableFiles unreadableFiles;

    // --- Recognition-thread access to the keys. ---
    std::shared_ptr<const KeyTemplates> Templates() const;
    // Changes with every key edit; lets a reader skip Templates() when nothing changed.
    uint64_t templatesVersion() const { return templatesVersion_.load(std::memory_order_acquire); }
    // Told after every key edit, on the editing thread and without the lock, so that a reader that
    // sleeps until something happens (the lircd server) hears of it. Set before the edits begin.
    using KeysListener = std::function<void()>;
    void SetKeysListener(KeysListener listener) { keysListener_ = std::move(listener); }

  private:
    void PublishTemplatesLocked();
    void ReplaceKeysLocked(const std::vector<RemoteKey>& keys);
    void RebuildSampleStarts();
    // Tells the listener when the active Group is no longer `before`; call without the lock.
    void ReportActiveGroupChange(int32_t before);
    void TellKeysListener();
    // Drops the further Entries whose Group, key or slot Entry is gone. UI thread, without the lock.
    void DropDetachedMoreEntries();
    // With mutex_ held.
    void ReportCatalogChange() const {
        if (catalogListener_) catalogListener_();
    }
    std::string GroupNameCopy(int32_t g) const;

    std::vector<std::string> keyNames_;
    std::vector<int32_t> keySampleCounts_;
    std::vector<int32_t> keySampleStarts_;
    std::vector<uint32_t> keySamples_;

    std::unique_ptr<GroupTable> groupTableStorage_;
    GroupTable& groupTable_;
    std::vector<std::string> groupNames_;
    std::atomic<int32_t> activeGroup_{0};
    std::atomic<int32_t> windowRuleGroup_{-1};
    ActiveGroupListener activeGroupListener_;
    KeysListener keysListener_;
    CatalogListener catalogListener_;

    mutable std::mutex mutex_;  // guards writes of the members above and templates_
    std::shared_ptr<const KeyTemplates> templates_;
    std::atomic<uint64_t> templatesVersion_{0};
};

}  // namespace zembrix::model
