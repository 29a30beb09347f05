/*
 * Imports learned keys from a file in place of the current ones and builds the texts shown around
 * it. ImportLearnedKeys reads and parses the file, asks KeyDatabase::PlanKeyReplacement what would
 * happen to the used slots, and puts a yes/no question to the MessageSink when anything could be
 * lost. Only after a yes does it call ReplaceKeysKeepingSlots and mark the database modified. The
 * helpers count and name what the plan keeps and removes.
 */
#include "model/learned_keys_import.h"

#include "model/atomic_file.h"
#include "model/remote_definition_file.h"

namespace zembrix::model {
namespace {

// Only a count of exactly 1 takes the singular: 1 gives "1 Entry", while 0 and 2 give "0 Entries"
// and "2 Entries".
std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string EntriesAndPortRows(int entries, int portRows) {
    return Counted(entries, "Entry", "Entries") + " and " + Counted(portRows, "port row", "port rows");
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Blanks only, as the pages trim names.
std::string TrimBlanks(const std::string& text) {
    // Only spaces are trimmed, not tabs: "  Tv " becomes "Tv", and a name of blanks alone becomes
    // empty.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string ImportUnreadableMessage(const std::string& path) { return "Unable to read " + path; }

std::string ImportQuestion(int learnedKeys, int importedKeys, const std::string& path,
                           const KeyReplacementPlan& plan) {
    std::string text = "Importing replaces the " + Counted(learnedKeys, "learned key", "learned keys") +
                       " with the " + Counted(importedKeys, "key", "keys") + " of " + FileNameOf(path) +
                       ".\n";
    // Both lists are empty when no used slot exists in any Group, so there is nothing to count.
    if (plan.kept.empty() && plan.removed.empty()) {
        text += "No Entries or port rows are on the learned keys.";
    } else {
        text += EntriesAndPortRows(plan.CountEntries(false), plan.CountPortRows(false)) +
                " stay on their keys (found by name); " +
                EntriesAndPortRows(plan.CountEntries(true), plan.CountPortRows(true)) +
                " are on keys the file does not have and will be removed.";
    }
    return text + "\n\nDo you want to continue the import ?";
}

std::string ImportRemovedMessage(const std::string& path, const std::vector<std::string>& groupNames,
                                 const KeyReplacementPlan& plan) {
    std::string text = "Removed with their keys, which " + FileNameOf(path) + " does not have:";
    for (const SlotOnKey& on : plan.removed) {
        // on.group is the index from before the replacement, so the names must be taken before it.
        // An index past that list falls back to the Group name stored in the slot.
        const std::string group =
            on.group < static_cast<int>(groupNames.size()) ? groupNames[on.group] : on.entry.groupName;
        std::string what;
        if (on.entry.entryInUse == 1) what = "Entry \"" + TrimBlanks(on.entry.entryName) + "\"";
        // A slot holding both an Entry and a port row is listed once, as 'Entry "x" and port row'.
        if (on.entry.portAssigned == 1) what += what.empty() ? "port row" : " and port row";
        text += "\n    " + TrimBlanks(group) + ": " + what + " (key " + on.keyName + ")";
    }
    return text;
}

ImportKeysResult ImportLearnedKeys(KeyDatabase& db, const std::string& path, MessageSink& sink) {
    ImportKeysResult result;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        // A file that cannot be read must not cost the user any learned key.
        sink.Notify(ImportUnreadableMessage(path));
        result.outcome = ImportKeysOutcome::kUnreadable;
        return result;
    }
    const std::vector<RemoteKey> keys = ParseRemoteDefinitions(bytes);
    const KeyReplacementPlan plan = db.PlanKeyReplacement(keys);
    // With no learned keys and no used slots nothing can be lost, so the import goes ahead without
    // asking.
    const bool somethingToLose = db.keyCount() > 0 || !plan.kept.empty() || !plan.removed.empty();
    if (somethingToLose && sink.Show(ImportQuestion(db.keyCount(), static_cast<int>(keys.size()), path, plan),
                                     MessageButtons::kYesNo, MessageIcon::kQuestion) != MessageAnswer::kYes) {
        result.outcome = ImportKeysOutcome::kDeclined;
        return result;
    }
    // The names before any Group leaves, for the list of what went.
    const std::vector<std::string> groupNames = db.groupNames();
    const KeyReplacementPlan done = db.ReplaceKeysKeepingSlots(keys);
    // Even a file without keys changed the database: the close question must come up.
    db.databaseModified = true;
    // The list comes from the plan actually carried out, not from the one shown in the question.
    if (!done.removed.empty()) result.removedMessage = ImportRemovedMessage(path, groupNames, done);
    result.outcome = ImportKeysOutcome::kImported;
    return result;
}

}  // namespace zembrix::model
