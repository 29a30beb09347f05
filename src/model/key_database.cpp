#include "model/key_database.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace zembrix::model {

void EntrySlot::ClearEntry() {
    entryName.clear();
    keyCodes = {};
    commandText.clear();
    actionKind = kTopWindow;
    windowClass.clear();
    windowTitle.clear();
    matchByClass = 0;
    matchByTitle = 0;
    entryInUse = 0;
    if (portAssigned != 1) {
        groupName.clear();
        keyName.clear();
        portData = 0;
    }
}

void EntrySlot::ClearPortAssignment() {
    portAssigned = 0;
    portData = 0;
}

KeyDatabase::KeyDatabase()
    : groupTableStorage_(std::make_unique<GroupTable>()), groupTable_(*groupTableStorage_) {
    keySampleStarts_.push_back(0);
    PublishTemplatesLocked();
}

RemoteKey KeyDatabase::GetKey(int k) const {
    RemoteKey key;
    if (k < 0 || k >= keyCount()) return key;
    key.name = keyNames_[k];
    auto first = keySamples_.begin() + keySampleStarts_[k];
    key.samples.assign(first, first + keySampleCounts_[k]);
    return key;
}

void KeyDatabase::RebuildSampleStarts() {
    keySampleStarts_.assign(1, 0);
    for (int32_t count : keySampleCounts_) keySampleStarts_.push_back(keySampleStarts_.back() + count);
}

void KeyDatabase::ClearKeys() {
    {
        std::lock_guard lock(mutex_);
        keyNames_.clear();
        keySampleCounts_.clear();
        keySamples_.clear();
        keySampleStarts_.assign(1, 0);
        PublishTemplatesLocked();
    }
    TellKeysListener();
}

void KeyDatabase::DropDetachedMoreEntries() {
    if (moreEntries.empty()) return;
    moreEntries.RemoveIf([this](const MoreEntry& more) {
        const int g = FindGroup(more.entry.groupName);
        const auto key = std::find(keyNames_.begin(), keyNames_.end(), more.entry.keyName);
        const int k = static_cast<int>(key - keyNames_.begin());
        return g < 0 || key == keyNames_.end() || k >= kSlotsPerGroup || groupTable_[g][k].entryInUse != 1;
    });
}

void KeyDatabase::AppendKey(const std::string& name, const std::vector<uint32_t>& samples) {
    {
        std::lock_guard lock(mutex_);
        keyNames_.push_back(name);
        keySampleCounts_.push_back(static_cast<int32_t>(samples.size()));
        keySamples_.insert(keySamples_.end(), samples.begin(), samples.end());
        keySampleStarts_.push_back(static_cast<int32_t>(keySamples_.size()));
        PublishTemplatesLocked();
    }
    AttachWaitingSlots();
    TellKeysListener();
}

void KeyDatabase::ReplaceKeySamples(int k, const std::vector<uint32_t>& samples) {
    if (k < 0 || k >= keyCount()) return;
    {
        std::lock_guard lock(mutex_);
        auto first = keySamples_.begin() + keySampleStarts_[k];
        first = keySamples_.erase(first, first + keySampleCounts_[k]);
        keySamples_.insert(first, samples.begin(), samples.end());
        keySampleCounts_[k] = static_cast<int32_t>(samples.size());
        RebuildSampleStarts();
        PublishTemplatesLocked();
    }
    TellKeysListener();
}

void KeyDatabase::ReplaceKeys(const std::vector<RemoteKey>& keys) {
    {
        std::lock_guard lock(mutex_);
        ReplaceKeysLocked(keys);
    }
    TellKeysListener();
}

void KeyDatabase::TellKeysListener() {
    if (keysListener_) keysListener_();
}

void KeyDatabase::ReplaceKeysLocked(const std::vector<RemoteKey>& keys) {
    keyNames_.clear();
    keySampleCounts_.clear();
    keySamples_.clear();
    for (const RemoteKey& key : keys) {
        keyNames_.push_back(key.name);
        keySampleCounts_.push_back(static_cast<int32_t>(key.samples.size()));
        keySamples_.insert(keySamples_.end(), key.samples.begin(), key.samples.end());
    }
    RebuildSampleStarts();
    PublishTemplatesLocked();
}

void KeyDatabase::DeleteKey(int k) {
    if (k < 0 || k >= keyCount()) return;
    {
        std::lock_guard lock(mutex_);
        auto first = keySamples_.begin() + keySampleStarts_[k];
        keySamples_.erase(first, first + keySampleCounts_[k]);
        keyNames_.erase(keyNames_.begin() + k);
        keySampleCounts_.erase(keySampleCounts_.begin() + k);
        RebuildSampleStarts();
        if (k < kSlotsPerGroup) {
            for (auto& group : groupTable_) {
                std::move(group.begin() + k + 1, group.end(), group.begin() + k);
                group.back() = EntrySlot{};
            }
        }
        PublishTemplatesLocked();
    }
    TellKeysListener();
    DropDetachedMoreEntries();
}

int KeyReplacementPlan::CountEntries(bool ofRemoved) const {
    const auto& slots = ofRemoved ? removed : kept;
    return static_cast<int>(std::count_if(slots.begin(), slots.end(),
                                          [](const SlotOnKey& s) { return s.entry.entryInUse == 1; }));
}

int KeyReplacementPlan::CountPortRows(bool ofRemoved) const {
    const auto& slots = ofRemoved ? removed : kept;
    return static_cast<int>(std::count_if(slots.begin(), slots.end(),
                                          [](const SlotOnKey& s) { return s.entry.portAssigned == 1; }));
}

KeyReplacementPlan KeyDatabase::PlanKeyReplacement(const std::vector<RemoteKey>& keys) const {
    std::unordered_map<std::string, int> newIndex;
    for (int k = static_cast<int>(keys.size()) - 1; k >= 0; --k) newIndex[keys[k].name] = k;

    KeyReplacementPlan plan;
    for (int g = 0; g < kGroupCount; ++g) {
        std::array<bool, kSlotsPerGroup> taken{};
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            const EntrySlot& slot = groupTable_[g][k];
            if (!slot.IsUsed()) continue;
            // The slot's position says which key fires it; its own copy of the name only counts
            // for a slot beyond the learned keys.
            SlotOnKey on{g, k, -1, k < keyCount() ? keyNames_[k] : slot.keyName, slot};
            auto found = newIndex.find(on.keyName);
            if (found != newIndex.end() && found->second < kSlotsPerGroup && !taken[found->second]) {
                on.newSlot = found->second;
                taken[on.newSlot] = true;
                plan.kept.push_back(std::move(on));
            } else {
                plan.removed.push_back(std::move(on));
            }
        }
    }
    return plan;
}

KeyReplacementPlan KeyDatabase::ReplaceKeysKeepingSlots(const std::vector<RemoteKey>& keys) {
    KeyReplacementPlan plan = PlanKeyReplacement(keys);
    auto table = std::make_unique<GroupTable>();
    for (const SlotOnKey& on : plan.kept) {
        EntrySlot& slot = (*table)[on.group][on.newSlot];
        slot = on.entry;
        slot.keyName = on.keyName;
    }
    std::array<bool, kGroupCount> lostAll{};
    for (const SlotOnKey& on : plan.removed) lostAll[on.group] = true;
    for (const SlotOnKey& on : plan.kept) lostAll[on.group] = false;

    {
        // One step for the recognition thread: new keys never meet the old slots.
        std::lock_guard lock(mutex_);
        ReplaceKeysLocked(keys);
        groupTable_ = std::move(*table);
    }
    TellKeysListener();
    // Later Groups move down when one goes, so the last one goes first.
    for (int g = kGroupCount - 1; g >= 0; --g)
        if (lostAll[g]) RemoveGroup(g);
    AttachWaitingSlots();
    DropDetachedMoreEntries();
    return plan;
}

std::vector<std::string> KeyDatabase::AttachWaitingSlots() {
    std::vector<std::string> attached;
    if (waitingSlots.empty()) return attached;
    std::unordered_map<std::string, int> keyIndex;
    for (int k = std::min(keyCount(), kSlotsPerGroup) - 1; k >= 0; --k) keyIndex[keyNames_[k]] = k;
    for (auto it = waitingSlots.begin(); it != waitingSlots.end();) {
        const auto key = keyIndex.find(it->keyName);
        int g = key == keyIndex.end() ? -1 : FindGroup(it->groupName);
        if (key != keyIndex.end() && g < 0) g = AddGroup(it->groupName);
        if (g < 0 || groupTable_[g][key->second].IsUsed()) {
            ++it;
            continue;
        }
        attached.push_back(it->groupName + "/" + (it->entryName.empty() ? it->keyName : it->entryName));
        SetSlot(g, key->second, *it);
        it = waitingSlots.erase(it);
    }
    if (!attached.empty()) databaseModified = true;
    return attached;
}

std::optional<EntrySlot> KeyDatabase::SlotCopy(int g, int k) const {
    if (!IsValidSlot(g, k)) return std::nullopt;
    std::lock_guard lock(mutex_);
    return groupTable_[g][k];
}

void KeyDatabase::SetSlot(int g, int k, const EntrySlot& slot) {
    if (!IsValidSlot(g, k)) return;
    std::lock_guard lock(mutex_);
    groupTable_[g][k] = slot;
}

void KeyDatabase::EditSlot(int g, int k, const std::function<void(EntrySlot&)>& edit) {
    if (!IsValidSlot(g, k)) return;
    std::lock_guard lock(mutex_);
    edit(groupTable_[g][k]);
}

void KeyDatabase::ReplaceGroupTable(const GroupTable& table) {
    std::lock_guard lock(mutex_);
    groupTable_ = table;
}

void KeyDatabase::ReplaceGroupTable(GroupTable&& table) {
    std::lock_guard lock(mutex_);
    groupTable_ = std::move(table);
}

void KeyDatabase::ClearGroupTable() {
    std::lock_guard lock(mutex_);
    for (auto& group : groupTable_) group.fill(EntrySlot{});
}

namespace {

// Most slots of a table are empty: testing that is much cheaper than emptying them again.
bool IsBlank(const EntrySlot& s) {
    return s.groupName.empty() && s.entryName.empty() && s.keyName.empty() && s.commandText.empty() &&
           s.windowClass.empty() && s.windowTitle.empty() && s.applicationPath.empty() && s.entryInUse == 0 &&
           s.portAssigned == 0 && s.portData == 0 && s.actionKind == kTopWindow && s.matchByClass == 0 &&
           s.matchByTitle == 0 && s.repeatDelayEnabled == 0 &&
           s.keyCodes == std::array<int32_t, kKeyCodeCount>{};
}

}  // namespace

void KeyDatabase::ReplaceSlots(std::vector<PlacedSlot>&& slots) {
    std::lock_guard lock(mutex_);
    for (auto& group : groupTable_) {
        for (EntrySlot& slot : group) {
            if (!IsBlank(slot)) slot = EntrySlot{};
        }
    }
    for (PlacedSlot& placed : slots) {
        if (IsValidSlot(placed.group, placed.slot))
            groupTable_[placed.group][placed.slot] = std::move(placed.entry);
    }
}

int KeyDatabase::CountUsedSlots() const {
    int used = 0;
    for (const auto& group : groupTable_)
        used += static_cast<int>(
            std::count_if(group.begin(), group.end(), [](const EntrySlot& s) { return s.IsUsed(); }));
    return used;
}

int KeyDatabase::FindGroup(const std::string& name) const {
    auto it = std::find(groupNames_.begin(), groupNames_.end(), name);
    return it == groupNames_.end() ? -1 : static_cast<int>(it - groupNames_.begin());
}

int KeyDatabase::AddGroup(const std::string& name) {
    if (groupCount() >= kGroupCount) return -1;
    std::lock_guard lock(mutex_);
    groupNames_.push_back(name);
    ReportCatalogChange();
    return static_cast<int>(groupNames_.size()) - 1;
}

void KeyDatabase::RemoveGroup(int g) {
    if (g < 0 || g >= groupCount()) return;
    const int32_t active = activeGroup_.load(std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        groupNames_.erase(groupNames_.begin() + g);
        std::move(groupTable_.begin() + g + 1, groupTable_.end(), groupTable_.begin() + g);
        groupTable_.back().fill(EntrySlot{});
        if (active > g) {
            activeGroup_.store(active - 1, std::memory_order_relaxed);
        } else if (active == g) {
            activeGroup_.store(0, std::memory_order_relaxed);
        }
        ReportCatalogChange();
    }
    // A rule's Group that goes leaves no rule in force until the focus is looked at again.
    int32_t byRule = windowRuleGroup_.load(std::memory_order_relaxed);
    if (byRule > g) {
        windowRuleGroup_.store(byRule - 1, std::memory_order_relaxed);
    } else if (byRule == g) {
        windowRuleGroup_.store(-1, std::memory_order_relaxed);
    }
    // The index moved with its Group: only a removed active Group is a change of Group.
    if (active == g) ReportActiveGroupChange(-1);
    DropDetachedMoreEntries();
}

std::vector<std::string> KeyDatabase::GroupNamesCopy() const {
    std::lock_guard lock(mutex_);
    return groupNames_;
}

void KeyDatabase::SetActiveGroup(int32_t g) {
    const int32_t before = activeGroup_.exchange(g, std::memory_order_relaxed);
    ReportActiveGroupChange(before);
}

bool KeyDatabase::ActivateGroupNamed(const std::string& name) {
    int32_t before = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find(groupNames_.begin(), groupNames_.end(), name);
        if (found == groupNames_.end()) return false;
        before = activeGroup_.exchange(static_cast<int32_t>(found - groupNames_.begin()),
                                       std::memory_order_relaxed);
    }
    ReportActiveGroupChange(before);
    return true;
}

std::string KeyDatabase::GroupNameCopy(int32_t g) const {
    std::lock_guard lock(mutex_);
    return g >= 0 && g < static_cast<int32_t>(groupNames_.size()) ? groupNames_[g] : std::string();
}

void KeyDatabase::ReportActiveGroupChange(int32_t before) {
    const int32_t now = activeGroup_.load(std::memory_order_relaxed);
    if (!activeGroupListener_ || now == before) return;
    activeGroupListener_(now, GroupNameCopy(now));
}

void KeyDatabase::SetGroupNames(const std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    groupNames_.assign(names.begin(), names.begin() + std::min<size_t>(names.size(), kGroupCount));
    windowRuleGroup_.store(-1, std::memory_order_relaxed);  // other Groups: the rules are applied afresh
    ReportCatalogChange();
}

std::shared_ptr<const KeyTemplates> KeyDatabase::Templates() const {
    std::lock_guard lock(mutex_);
    return templates_;
}

void KeyDatabase::PublishTemplatesLocked() {
    auto snapshot = std::make_shared<KeyTemplates>();
    snapshot->names = keyNames_;
    snapshot->sampleCounts = keySampleCounts_;
    snapshot->sampleStarts = keySampleStarts_;
    snapshot->samples = keySamples_;
    templates_ = std::move(snapshot);
    templatesVersion_.fetch_add(1, std::memory_order_release);
    ReportCatalogChange();
}

}  // namespace zembrix::model
