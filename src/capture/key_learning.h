#pragma once

#include <string>
#include <vector>

#include "model/key_database.h"
#include "model/message_sink.h"

namespace zembrix::capture {

class CaptureState;

// The most keys the Group table has slots for; a 101st key is refused.
constexpr int kMaxKeys = zembrix::model::kSlotsPerGroup;

constexpr const char* kNoSamplesMessage = "No samples received, unable to add this key !";
constexpr const char* kKeyNameMissingMessage = "Key Name not specified";
constexpr const char* kAlreadyPresentSuffix = "Already Present";
constexpr const char* kTooManyKeysMessage = "MAX 100 Keys supported";
// A name is one word in Remote.dat; a blank would split it when the file is read back.
constexpr const char* kNameHasBlankMessage = "Key Name must not contain blanks";
// The words that mark the key list in Remote.dat: a key so named would end the list when read back.
constexpr const char* kNameReservedMessage =
    "Key Name must not be REMOTE_BEGINS, REMOTE_ENDS or KEY_NAME: these words mark the keys in Remote.dat";

// Switches learning on and empties both duration lists (and resets edgeCount with the learning
// list, under its lock). The Keys page then enables its Key Name box.
void StartSampling(CaptureState& capture);

enum class AddKeyOutcome {
    kAdded,
    kNoSamples,
    kAlreadyPresent,
    kNameMissing,
    kNameHasBlank,
    kNameReserved,
    kTooManyKeys
};

struct AddKeyResult {
    AddKeyOutcome outcome = AddKeyOutcome::kNoSamples;
    int keyIndex = -1;  // the new key's index when added

    bool added() const { return outcome == AddKeyOutcome::kAdded; }
};

// Turns the learning list, less its first duration, into a key named `nameText` (trimmed of
// blanks) and switches learning off. On success the Keys page empties and disables its Key Name box
// and every page rebuilds its key lists from the database. A refusal shows its message and changes
// nothing; learning stays on.
AddKeyResult AddKey(const std::string& nameText, CaptureState& capture, zembrix::model::KeyDatabase& db,
                    zembrix::model::MessageSink& sink);

// An Entry or PortAssignment deleted with its key, for the pages that show them.
struct RemovedSlot {
    int group = 0;
    zembrix::model::EntrySlot slot;
};

struct DeleteKeyResult {
    bool deleted = false;
    int keyIndex = -1;
    std::vector<RemovedSlot> removedSlots;  // in Group order; slots with an Entry and/or a PortAssignment
};

// Asks "Deleting key "NAME" will also delete ..." and on Yes removes key `selectedIndex` with its
// slot in every Group (later slots move down); a Group left without slots in use after losing an
// Entry is removed too. -1 (no selection) or an index out of range does nothing.
DeleteKeyResult DeleteSelectedKey(int selectedIndex, zembrix::model::KeyDatabase& db,
                                  zembrix::model::MessageSink& sink);

// Blanks trimmed from both ends (the Keys page's name rules).
std::string TrimBlanks(const std::string& text);

}  // namespace zembrix::capture
