#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/key_database.h"
#include "model/message_sink.h"

namespace zembrix::model {

// Shown when the chosen file cannot be read; the keys stay as they were.
std::string ImportUnreadableMessage(const std::string& path);
// Asked before an import replaces learned keys: how many Entries and port rows stay and go.
std::string ImportQuestion(int learnedKeys, int importedKeys, const std::string& path,
                           const KeyReplacementPlan& plan);
// After the import: each removed Entry and port row with its Group and key, one per line.
std::string ImportRemovedMessage(const std::string& path, const std::vector<std::string>& groupNames,
                                 const KeyReplacementPlan& plan);

enum class ImportKeysOutcome {
    kImported,
    kUnreadable,  // the file could not be read: nothing changed
    kDeclined,    // the user kept the learned keys
};

struct ImportKeysResult {
    ImportKeysOutcome outcome = ImportKeysOutcome::kUnreadable;
    // Imported with Entries or port rows on keys the file does not have: what went, to be shown
    // once the pages show the new keys.
    std::optional<std::string> removedMessage;

    bool imported() const { return outcome == ImportKeysOutcome::kImported; }
};

// Replaces the learned keys with those of the Remote.dat-format file at `path`, keeping every Entry
// and port row on its key by name. When something would be lost (learned keys, Entries, port rows)
// it asks through `sink` first; an unreadable file is told through `sink`. Even a file without keys
// marks the database modified.
ImportKeysResult ImportLearnedKeys(KeyDatabase& db, const std::string& path, MessageSink& sink);

}  // namespace zembrix::model
