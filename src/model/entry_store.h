#pragma once

#include <optional>
#include <string>

#include "model/entry_triggers.h"
#include "model/key_database.h"
#include "model/message_sink.h"

namespace zembrix::model {

// What the Entries page's editor says when an Entry cannot be stored.
constexpr const char* kGroupNameEmptyMessage = "Error : Group Name Empty! ";
constexpr const char* kEntryNameEmptyMessage = "Error : Entry Name Empty ! ";
constexpr const char* kNoKeySelectedMessage = "Error : No Key Selected!";
constexpr const char* kCommandEmptyMessage = " Error : Command Empty!";
constexpr const char* kNoApplicationMessage = "Error : No Application Specified To Launch!";
constexpr const char* kNoWindowSettingsMessage =
    "No window settings are specified for \"Specific window\" option, please click settings-button to set "
    "title/class.";
constexpr const char* kMaxGroupsMessage = "MAX 30 Groups supported";
// Keys beyond the 100th have no slot in the Group table.
constexpr const char* kKeyHasNoEntrySlotMessage = "Error : Entries can be made for the first 100 keys only";

// Entry "NAME" already exists in group "GROUP"
std::string EntryExistsMessage(const std::string& entryName, const std::string& groupName);
// Add on the name of an Entry that exists: the same, asking whether to replace it.
std::string ReplaceEntryQuestion(const std::string& entryName, const std::string& groupName);
// Key "KEY" already associated with GROUP->ENTRY
std::string KeyAlreadyAssociatedMessage(const std::string& keyText, const EntrySlot& slot);

// A slot by its Group and its key; with `more`, the further Entry of that button for that trigger
// (model::MoreEntries).
struct SlotPlace {
    int group = -1;
    int key = -1;
    std::optional<EntryTrigger> more;

    SlotPlace() = default;
    SlotPlace(int g, int k, std::optional<EntryTrigger> trigger = std::nullopt)
        : group(g), key(k), more(trigger) {}
    bool operator==(const SlotPlace&) const = default;
};

// An Entry as the editor holds it: the names as typed, the chosen key (-1: none) and, in `action`,
// what it does (actionKind, command and key codes, window matcher, application, repeat delay).
struct EntryDraft {
    std::string groupName;
    std::string entryName;
    int key = -1;
    std::string keyText;  // the chosen key's name where the database has none at that index
    EntrySlot action;
    EntryTrigger trigger = EntryTrigger::kPress;  // when it runs
};

enum class StoreEntryOutcome {
    kStored,
    kGroupNameEmpty,
    kEntryNameEmpty,
    kNoKeySelected,
    kCommandEmpty,
    kNoApplication,
    kNoWindowSettings,
    kKeyHasNoSlot,          // a key past the 100th
    kEntryExists,           // Update onto the name of another Entry of the Group
    kReplaceDeclined,       // Add onto the name of an Entry, and the user kept the old one
    kKeyAlreadyAssociated,  // the key runs another Entry of the Group
    kTooManyGroups,
};

struct StoreEntryResult {
    StoreEntryOutcome outcome = StoreEntryOutcome::kGroupNameEmpty;
    std::string groupName;  // stored bytes of the Group and Entry names (a typed legacy name is
    std::string entryName;  // the stored one it is shown as)
    // The Entry that was replaced: its Group's name and its own name before.
    std::optional<SlotPlace> replaced;
    std::string replacedGroupName;
    std::string replacedEntryName;
    // Stored as a further Entry of its button for this trigger (its slot holds another Entry).
    std::optional<EntryTrigger> moreTrigger;
    // The triggers given to StoreEntry changed: they are to be written.
    bool triggersChanged = false;

    bool stored() const { return outcome == StoreEntryOutcome::kStored; }
};

// Stores the draft as the Entry of its Group (made, and made active when it is the first, if it
// does not exist) on its key's slot. `replacing` is the Entry that Update changes; Add replaces
// nothing but asks through `sink` whether an Entry of the same name should give way. A
// PortAssignment on the slot stays; a Group that the replaced Entry leaves empty goes. A refusal
// shows its message through `sink` and changes nothing.
//
// With `triggers`, the draft's trigger counts: the slot's Entry gets its line there, and a key whose
// slot already runs an Entry on another trigger takes the draft as a further Entry of that button
// (KeyDatabase::moreEntries); the same trigger twice on one button is refused as a key already
// associated. A slot's Entry that is replaced and moves off its button leaves the slot to that
// button's next Entry (PromoteMoreEntry). Without `triggers` every Entry runs on a press.
StoreEntryResult StoreEntry(KeyDatabase& db, const EntryDraft& draft, std::optional<SlotPlace> replacing,
                            MessageSink& sink, EntryTriggers* triggers = nullptr);

}  // namespace zembrix::model
