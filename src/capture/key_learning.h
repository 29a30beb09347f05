#pragma once

#include <string>
#include <vector>

#include "capture/press_learning.h"
#include "model/key_database.h"
#include "model/message_sink.h"

namespace zembrix::capture {

class CaptureState;

// The most keys the Group table has slots for; a 101st key is refused.
constexpr int kMaxKeys = zembrix::model::kSlotsPerGroup;

constexpr const char* kNoSamplesMessage = "No samples received, unable to add this key !";
constexpr const char* kNoSamplesToReLearnMessage = "No samples received, unable to re-learn this key !";
constexpr const char* kNoKeyToReLearnMessage = "Select the key to re-learn in the list";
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
    kTooManyKeys,
    kNoKeySelected,  // re-learning without a key to re-learn
};

struct AddKeyResult {
    AddKeyOutcome outcome = AddKeyOutcome::kNoSamples;
    int keyIndex = -1;  // the new key's index when added

    bool added() const { return outcome == AddKeyOutcome::kAdded; }
};

// What the presses since StartSampling make (the learning list and edgeCount taken together).
LearnedCode LearnedSoFar(const CaptureState& capture, const PressLearningRules& rules);

// Turns the presses of the learning list (its first duration left out, see LearnedSoFar) into a key
// named `nameText` (trimmed of blanks) and switches learning off. On success the Keys page empties and
// disables its Key Name box and every page rebuilds its key lists from the database. A refusal shows its
// message and changes nothing; learning stays on.
AddKeyResult AddKey(const std::string& nameText, CaptureState& capture, zembrix::model::KeyDatabase& db,
                    zembrix::model::MessageSink& sink, const PressLearningRules& rules = {});

// Re-learning: gives key `keyIndex` the samples the presses make, and switches learning off. Its
// name, its place and so its Entries and port rows stay. Refused with a message, changing nothing,
// when no key is chosen or no samples came.
AddKeyResult ReLearnKey(int keyIndex, CaptureState& capture, zembrix::model::KeyDatabase& db,
                        zembrix::model::MessageSink& sink, const PressLearningRules& rules = {});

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
