#include "capture/key_learning.h"

#include <algorithm>

#include "capture/capture_state.h"
#include "model/remote_definition_file.h"

namespace zembrix::capture {

using zembrix::model::KeyDatabase;
using zembrix::model::MessageAnswer;
using zembrix::model::MessageButtons;
using zembrix::model::MessageIcon;
using zembrix::model::MessageSink;

namespace {

AddKeyResult Refuse(AddKeyOutcome outcome, const std::string& message, MessageSink& sink) {
    sink.Notify(message);
    return AddKeyResult{outcome, -1};
}

// The outcome that refuses `name`, or kAdded when the Keys page accepts it.
AddKeyOutcome CheckName(const std::string& name, const KeyDatabase& db, std::string& message) {
    for (const std::string& row : db.keyNames()) {
        std::string rowName = TrimBlanks(row);
        if (rowName == name) {
            message = "\"" + rowName + "\"" + kAlreadyPresentSuffix;
            return AddKeyOutcome::kAlreadyPresent;
        }
    }
    if (name.empty()) {
        message = kKeyNameMissingMessage;
        return AddKeyOutcome::kNameMissing;
    }
    if (name.find(' ') != std::string::npos) {
        message = kNameHasBlankMessage;
        return AddKeyOutcome::kNameHasBlank;
    }
    if (zembrix::model::IsReservedKeyName(name)) {
        message = kNameReservedMessage;
        return AddKeyOutcome::kNameReserved;
    }
    // Key k owns slot k of every Group, and there are only 100.
    if (db.keyCount() >= kMaxKeys) {
        message = kTooManyKeysMessage;
        return AddKeyOutcome::kTooManyKeys;
    }
    return AddKeyOutcome::kAdded;
}

bool GroupHasUsedSlot(const KeyDatabase& db, int g) {
    for (int k = 0; k < zembrix::model::kSlotsPerGroup; ++k) {
        if (db.Slot(g, k).IsUsed()) return true;
    }
    return false;
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void StartSampling(CaptureState& capture) {
    capture.learningActive = 1;
    capture.ClearHandOverList();
    capture.ClearLearningList();
}

LearnedCode LearnedSoFar(const CaptureState& capture, const PressLearningRules& rules) {
    // The list and edgeCount are taken together: the capture thread may append meanwhile.
    CaptureState::LearningCopy learned = capture.CopyLearningList();
    learned.durations.resize(
        std::min(learned.durations.size(), static_cast<size_t>(std::max(learned.edgeCount, 0))));
    return LearnFromPresses(SplitPresses(learned.durations), rules);
}

AddKeyResult AddKey(const std::string& nameText, CaptureState& capture, KeyDatabase& db, MessageSink& sink,
                    const PressLearningRules& rules) {
    if (capture.CopyLearningList().durations.empty())
        return Refuse(AddKeyOutcome::kNoSamples, kNoSamplesMessage, sink);

    std::string name = TrimBlanks(nameText);
    std::string message;
    AddKeyOutcome outcome = CheckName(name, db, message);
    if (outcome != AddKeyOutcome::kAdded) return Refuse(outcome, message, sink);

    db.AppendKey(name, LearnedSoFar(capture, rules).samples);
    capture.learningActive = 0;
    db.databaseModified = true;
    return AddKeyResult{AddKeyOutcome::kAdded, db.keyCount() - 1};
}

AddKeyResult ReLearnKey(int keyIndex, CaptureState& capture, KeyDatabase& db, MessageSink& sink,
                        const PressLearningRules& rules) {
    if (keyIndex < 0 || keyIndex >= db.keyCount())
        return Refuse(AddKeyOutcome::kNoKeySelected, kNoKeyToReLearnMessage, sink);
    // A key without samples never matches: the old code is worth more than none.
    const std::vector<Duration> samples = LearnedSoFar(capture, rules).samples;
    if (samples.empty()) return Refuse(AddKeyOutcome::kNoSamples, kNoSamplesToReLearnMessage, sink);
    db.ReplaceKeySamples(keyIndex, samples);
    capture.learningActive = 0;
    db.databaseModified = true;
    return AddKeyResult{AddKeyOutcome::kAdded, keyIndex};
}

DeleteKeyResult DeleteSelectedKey(int selectedIndex, KeyDatabase& db, MessageSink& sink) {
    DeleteKeyResult result;
    if (selectedIndex < 0 || selectedIndex >= db.keyCount()) return result;
    std::string name = TrimBlanks(db.keyNames()[selectedIndex]);
    std::string question =
        "Deleting key \"" + name +
        "\" will also delete all its associated entries. Do you want to continue the delete "
        "operation ?";
    if (sink.Show(question, MessageButtons::kYesNo, MessageIcon::kQuestion) != MessageAnswer::kYes)
        return result;

    if (selectedIndex < zembrix::model::kSlotsPerGroup) {
        for (int g = 0; g < zembrix::model::kGroupCount; ++g) {
            const zembrix::model::EntrySlot& slot = db.Slot(g, selectedIndex);
            if (slot.IsUsed()) result.removedSlots.push_back({g, slot});
        }
    }
    db.DeleteKey(selectedIndex);
    // A Group whose last Entry went with the key leaves, as when that Entry is deleted on the
    // Entries page; later Groups move down, so the last one goes first.
    for (auto it = result.removedSlots.rbegin(); it != result.removedSlots.rend(); ++it) {
        if (it->slot.entryInUse == 1 && !GroupHasUsedSlot(db, it->group)) db.RemoveGroup(it->group);
    }
    db.databaseModified = true;
    result.deleted = true;
    result.keyIndex = selectedIndex;
    return result;
}

}  // namespace zembrix::capture
