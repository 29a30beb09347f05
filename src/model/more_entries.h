#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/entry_slot.h"
#include "model/entry_triggers.h"

namespace zembrix::model {

// The further Entries of a button in a Group, each with a trigger other than that of the Entry in
// the button's slot of Zembrix.bin, beside the data files and saved with them:
//   int32 count, then per Entry: String trigger ("press", "hold", "long" or "double"), then the
//   fifteen EntrySlot fields as a Zembrix.bin record has them (without the group and slot indices).
// The Entry's groupName and keyName say whose button it is.
constexpr const char* kMoreEntriesFileName = "MoreEntries.bin";
constexpr const char* kMoreEntriesDamagedMessage = "Unable to load MoreEntries.bin, file is corrupted! ";

struct MoreEntry {
    EntryTrigger trigger = EntryTrigger::kPress;
    EntrySlot entry;  // entryInUse 1, no PortAssignment: the slot keeps the button's byte

    bool operator==(const MoreEntry&) const = default;
};

// At most one Entry per Group name, key name and trigger. Threads: the window thread changes it,
// the recognition thread reads copies; every call takes the lock.
class MoreEntries {
  public:
    std::optional<EntrySlot> Find(const std::string& group, const std::string& key,
                                  EntryTrigger trigger) const;
    // The button's Entries in trigger order.
    std::vector<MoreEntry> OfButton(const std::string& group, const std::string& key) const;
    // By key name, then trigger.
    std::vector<MoreEntry> OfGroup(const std::string& group) const;
    // By Group name, key name, trigger.
    std::vector<MoreEntry> All() const;
    std::optional<MoreEntry> Named(const std::string& group, const std::string& entryName) const;
    bool HasButton(const std::string& group, const std::string& key) const;

    // Puts `entry` as its button's Entry for `trigger`, replacing one there.
    void Put(EntryTrigger trigger, const EntrySlot& entry);
    bool Remove(const std::string& group, const std::string& key, EntryTrigger trigger);
    // Drops those `drop` says; how many went.
    size_t RemoveIf(const std::function<bool(const MoreEntry&)>& drop);
    void Replace(const std::vector<MoreEntry>& entries);
    bool empty() const;

  private:
    using Place = std::tuple<std::string, std::string, EntryTrigger>;
    mutable std::mutex mutex_;
    std::map<Place, EntrySlot> entries_;
};

// The file's bytes, and the Entries read back from it (false: damaged; what was read before the
// fault is kept). A repeated button and trigger, an unknown trigger, a flag other than 0 or 1, an
// Entry not in use, one with a port byte, or one without Group or key name is damage.
std::string FormatMoreEntries(const MoreEntries& entries);
bool ParseMoreEntries(std::string_view bytes, std::vector<MoreEntry>& entries);

}  // namespace zembrix::model
