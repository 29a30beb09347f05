#include "capture/key_import.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "capture/duration_match.h"
#include "capture/key_learning.h"
#include "model/atomic_file.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"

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

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The report's lines, buttons and problems together in the order of the file.
std::vector<std::string> ReportLines(const std::vector<ImportedKey>& keys,
                                     const std::vector<protocols::ImportProblem>& problems) {
    std::vector<std::pair<int, std::string>> lines;
    for (const ImportedKey& key : keys) lines.emplace_back(key.line, DescribeImportedKey(key));
    for (const protocols::ImportProblem& problem : problems)
        lines.emplace_back(problem.line,
                           "line " + std::to_string(problem.line) + ": not understood: " + problem.text);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> report;
    for (auto& line : lines) report.push_back(std::move(line.second));
    return report;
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
    std::vector<ImportedKey> report;
    for (const protocols::ImportedSignal& signal : buttons) {
        ImportedKey result{ImportedKey::Outcome::kAdded, signal.name, {}, signal.line, {}};
        // Only what recognition would confuse is the same key: a decoded label can be wrong, and two
        // signals of one code (a parsed one and a capture with repeats) are recognised apart.
        for (int k = 0; k < db.keyCount() && result.keyName.empty(); ++k) {
            if (SameDurations(signal.durations, db, k, tolerance)) {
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

std::string NoKeysImportedMessage(const std::string& path, const std::vector<ImportedKey>& keys,
                                  const std::vector<protocols::ImportProblem>& problems) {
    int identical = 0;
    int refused = 0;
    for (const ImportedKey& key : keys) {
        if (key.outcome == ImportedKey::Outcome::kSkipped) ++identical;
        if (key.outcome == ImportedKey::Outcome::kRefused) ++refused;
    }
    std::vector<std::string> parts;
    auto count = [&parts](int n, const char* one, const char* many) {
        if (n != 0) parts.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
    };
    count(identical, "button identical to a key", "buttons identical to keys");
    count(refused, "button refused", "buttons refused");
    count(static_cast<int>(problems.size()), "entry not understood", "entries not understood");
    std::string why;
    for (const std::string& part : parts) why += (why.empty() ? "" : ", ") + part;
    if (why.empty()) why = "it holds no buttons";
    if (keys.empty() && !problems.empty())
        why += " (line " + std::to_string(problems.front().line) + ": " + problems.front().text + ")";
    return "No keys imported from " + path + ": " + why;
}

std::string AddedFromFileMessage(const std::string& path, const char* format,
                                 const std::vector<std::string>& reportLines) {
    std::string text = FileNameOf(path) + " (" + format + "):";
    if (reportLines.empty()) text += "\n    no buttons";
    for (const std::string& line : reportLines) text += "\n    " + line;
    return text;
}

AddKeysFromFileResult AddKeysFromFile(const std::string& path, const std::string& stem,
                                      model::KeyDatabase& db, int32_t tolerance) {
    AddKeysFromFileResult result;
    std::string text;
    const model::ReadResult read = model::ReadFile(path, text);
    if (!read.read()) {
        result.message = model::UnableToReadMessage(
            path, read.status == model::ReadStatus::kMissing ? "no such file" : read.reason);
        return result;
    }
    std::string error;
    const std::optional<protocols::RemoteFileContents> contents =
        protocols::ReadRemoteFile(text, stem, error);
    if (!contents) {
        result.message = "Unable to add keys from " + path + ": " + error;
        return result;
    }
    const int before = db.keyCount();
    // The carriers are kept with the keys and saved with them, in one step.
    const std::vector<ImportedKey> keys = AddImportedKeys(contents->buttons, db, tolerance, db.carriers);
    std::vector<std::string> report = ReportLines(keys, contents->problems);
    result.keysAdded = db.keyCount() != before;
    result.message = AddedFromFileMessage(path, contents->format, report);
    if (!result.keysAdded) result.message += "\n" + NoKeysImportedMessage(path, keys, contents->problems);
    return result;
}

}  // namespace zembrix::capture
