#include "model/more_entries.h"

#include <set>

#include "model/byte_stream.h"
#include "model/slot_record.h"

namespace zembrix::model {

std::optional<EntrySlot> MoreEntries::Find(const std::string& group, const std::string& key,
                                           EntryTrigger trigger) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find({group, key, trigger});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::vector<MoreEntry> MoreEntries::OfButton(const std::string& group, const std::string& key) const {
    std::vector<MoreEntry> found;
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return found;
    for (auto it = entries_.lower_bound({group, key, EntryTrigger::kPress});
         it != entries_.end() && std::get<0>(it->first) == group && std::get<1>(it->first) == key; ++it)
        found.push_back({std::get<2>(it->first), it->second});
    return found;
}

std::vector<MoreEntry> MoreEntries::OfGroup(const std::string& group) const {
    std::vector<MoreEntry> found;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.lower_bound({group, std::string(), EntryTrigger::kPress});
         it != entries_.end() && std::get<0>(it->first) == group; ++it)
        found.push_back({std::get<2>(it->first), it->second});
    return found;
}

std::vector<MoreEntry> MoreEntries::All() const {
    std::vector<MoreEntry> all;
    std::lock_guard lock(mutex_);
    for (const auto& [place, entry] : entries_) all.push_back({std::get<2>(place), entry});
    return all;
}

std::optional<MoreEntry> MoreEntries::Named(const std::string& group, const std::string& entryName) const {
    for (MoreEntry& more : OfGroup(group))
        if (more.entry.entryName == entryName) return std::move(more);
    return std::nullopt;
}

bool MoreEntries::HasButton(const std::string& group, const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.lower_bound({group, key, EntryTrigger::kPress});
    return it != entries_.end() && std::get<0>(it->first) == group && std::get<1>(it->first) == key;
}

void MoreEntries::Put(EntryTrigger trigger, const EntrySlot& entry) {
    std::lock_guard lock(mutex_);
    entries_[{entry.groupName, entry.keyName, trigger}] = entry;
}

bool MoreEntries::Remove(const std::string& group, const std::string& key, EntryTrigger trigger) {
    std::lock_guard lock(mutex_);
    return entries_.erase({group, key, trigger}) != 0;
}

size_t MoreEntries::RemoveIf(const std::function<bool(const MoreEntry&)>& drop) {
    // The test runs without the lock: it may look at the database.
    std::vector<Place> dropped;
    for (const MoreEntry& more : All())
        if (drop(more)) dropped.emplace_back(more.entry.groupName, more.entry.keyName, more.trigger);
    std::lock_guard lock(mutex_);
    for (const Place& place : dropped) entries_.erase(place);
    return dropped.size();
}

void MoreEntries::Replace(const std::vector<MoreEntry>& entries) {
    std::lock_guard lock(mutex_);
    entries_.clear();
    for (const MoreEntry& more : entries)
        entries_[{more.entry.groupName, more.entry.keyName, more.trigger}] = more.entry;
}

bool MoreEntries::empty() const {
    std::lock_guard lock(mutex_);
    return entries_.empty();
}

std::string FormatMoreEntries(const MoreEntries& entries) {
    const std::vector<MoreEntry> all = entries.All();
    ByteWriter out;
    out.WriteI32(static_cast<int32_t>(all.size()));
    for (const MoreEntry& more : all) {
        out.WriteString(EntryTriggerName(more.trigger));
        WriteSlotRecord(out, more.entry);
    }
    return std::move(out.bytes());
}

bool ParseMoreEntries(std::string_view bytes, std::vector<MoreEntry>& entries) {
    entries.clear();
    ByteReader in(bytes);
    int32_t count = 0;
    if (!in.ReadI32(count) || count < 0) return false;
    std::set<std::tuple<std::string, std::string, EntryTrigger>> seen;
    for (int32_t i = 0; i < count; ++i) {
        std::string word;
        MoreEntry more;
        if (!in.ReadString(word) || !ReadSlotRecord(in, more.entry)) return false;
        const std::optional<EntryTrigger> trigger = EntryTriggerNamed(word);
        const EntrySlot& entry = more.entry;
        if (!trigger || !IsSlotAsWritten(entry) || entry.entryInUse != 1 || entry.portAssigned != 0 ||
            entry.groupName.empty() || entry.keyName.empty() ||
            !seen.insert({entry.groupName, entry.keyName, *trigger}).second)
            return false;
        more.trigger = *trigger;
        entries.push_back(std::move(more));
    }
    return in.remaining() == 0;
}

}  // namespace zembrix::model
