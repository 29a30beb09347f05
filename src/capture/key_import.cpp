#include "capture/key_import.h"

#include <optional>

#include "capture/duration_match.h"
#include "capture/key_learning.h"
#include "model/remote_definition_file.h"
#include "protocols/ir_protocol.h"

namespace zembrix::capture {
namespace {

// Whether `durations` match key k's, read in place (no copy per comparison).
bool SameDurations(const std::vector<uint32_t>& durations, const model::KeyDatabase& db, int k,
                   int32_t tolerance) {
    if (static_cast<size_t>(db.keySampleCounts()[k]) != durations.size()) return false;
    const uint32_t* samples = db.keySamples().data() + db.keySampleStarts()[k];
    for (size_t i = 0; i < durations.size(); ++i)
        if (!DurationMatches(durations[i], samples[i], tolerance)) return false;
    return true;
}

bool NameTaken(const std::string& name, const model::KeyDatabase& db) {
    for (const std::string& key : db.keyNames())
        if (TrimBlanks(key) == name) return true;
    return false;
}

}  // namespace

std::string ImportKeyName(const std::string& name, const model::KeyDatabase& db) {
    std::string base;
    for (char c : name) base += (c == ' ' || c == '\t' || c == '\r' || c == '\n') ? '_' : c;
    if (base.empty()) base = "Key";
    if (!NameTaken(base, db)) return base;
    for (int n = 2;; ++n) {
        const std::string twin = base + "_" + std::to_string(n);
        if (!NameTaken(twin, db)) return twin;
    }
}

std::vector<ImportedKey> AddImportedKeys(const std::vector<protocols::ImportedSignal>& buttons,
                                         model::KeyDatabase& db, int32_t tolerance,
                                         model::KeyCarriers& carriers) {
    // Each key decoded once, not once per imported button.
    std::vector<std::optional<protocols::DecodedSignal>> decodedKeys;
    for (int k = 0; k < db.keyCount(); ++k) decodedKeys.push_back(protocols::Decode(db.GetKey(k).samples));

    std::vector<ImportedKey> report;
    for (const protocols::ImportedSignal& signal : buttons) {
        ImportedKey result{ImportedKey::Outcome::kAdded, signal.name, {}, signal.line, {}};
        const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(signal.durations);
        for (int k = 0; k < db.keyCount() && result.keyName.empty(); ++k) {
            const bool sameCode = decoded && decodedKeys[k] && decoded->code == decodedKeys[k]->code;
            if (sameCode || SameDurations(signal.durations, db, k, tolerance)) {
                result.outcome = ImportedKey::Outcome::kSkipped;
                result.keyName = TrimBlanks(db.keyNames()[k]);
            }
        }
        if (result.outcome == ImportedKey::Outcome::kAdded) {
            const std::string name = ImportKeyName(signal.name, db);
            if (model::IsReservedKeyName(name)) {
                result.outcome = ImportedKey::Outcome::kRefused;
                result.reason = kNameReservedMessage;
            } else if (db.keyCount() >= kMaxKeys) {
                result.outcome = ImportedKey::Outcome::kRefused;
                result.reason = kTooManyKeysMessage;
            } else {
                db.AppendKey(name, signal.durations);
                decodedKeys.push_back(decoded);
                result.keyName = name;
                if (signal.carrier != 0 && signal.carrier != model::kDefaultCarrierHz)
                    carriers[name] = signal.carrier;
                else
                    carriers.erase(name);
                db.databaseModified = true;
            }
        }
        report.push_back(std::move(result));
    }
    return report;
}

std::string DescribeImportedKey(const ImportedKey& key) {
    std::string text = "line " + std::to_string(key.line) + ": " + key.fileName;
    switch (key.outcome) {
        case ImportedKey::Outcome::kAdded:
            return text + (key.keyName == key.fileName ? " added" : " added as " + key.keyName);
        case ImportedKey::Outcome::kSkipped:
            return text + " skipped: identical to " + key.keyName;
        case ImportedKey::Outcome::kRefused:
            return text + " not added: " + key.reason;
    }
    return text;
}

}  // namespace zembrix::capture
