#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/key_carriers.h"
#include "model/key_database.h"
#include "protocols/remote_file.h"

namespace zembrix::capture {

// What became of one button of a remote file.
struct ImportedKey {
    enum class Outcome { kAdded, kSkipped, kRefused };
    Outcome outcome = Outcome::kAdded;
    std::string fileName;  // the name the file gives it
    std::string keyName;   // added: its key's name; skipped: the key it is identical to
    int line = 0;
    std::string reason;  // refused: why
};

// Adds the buttons as keys after the existing ones (Entries keep their keys), as learning would:
// a name's blanks become '_', a name that exists gets a numbered twin ("Power_2"), the three
// words that mark Remote.dat's key list are refused, and so is a key past the 100th. A button
// identical to a key (as many durations, each matching at `tolerance`) is skipped; the same decoded
// code alone does not make two signals identical.
// The carrier of each added key whose carrier is not 38 kHz goes into `carriers`.
std::vector<ImportedKey> AddImportedKeys(const std::vector<protocols::ImportedSignal>& buttons,
                                         model::KeyDatabase& db, int32_t tolerance,
                                         model::KeyCarriers& carriers);

// The name a button named `name` gets among the keys of `db`: blanks as '_', empty as "Key", then
// the first free of name, name_2, name_3, ...
std::string ImportKeyName(const std::string& name, const model::KeyDatabase& db);

// One line for a report: "line 12: Power added as Power_2", "... skipped: identical to Power",
// "... not added: <reason>".
std::string DescribeImportedKey(const ImportedKey& key);

// The line that ends the report of a file that added no key: "No keys imported from PATH: " and
// why (how many buttons were identical to keys, refused or not understood, and the first problem
// where no button was read at all).
std::string NoKeysImportedMessage(const std::string& path, const std::vector<ImportedKey>& keys,
                                  const std::vector<protocols::ImportProblem>& problems);

// After "Add Keys From File...": the file's report, one line per button or problem.
std::string AddedFromFileMessage(const std::string& path, const char* format,
                                 const std::vector<std::string>& reportLines);

struct AddKeysFromFileResult {
    bool keysAdded = false;  // the database has new keys: the pages show them
    std::string message;     // what to tell: the report, or why the file was not read
};

// "Add Keys From File...": reads the remote file at `path` (`stem`: its name without the last
// suffix, the remote's name where the file gives none), adds its buttons as AddImportedKeys does and
// keeps the carriers of the added keys in db.carriers (saved with the keys).
AddKeysFromFileResult AddKeysFromFile(const std::string& path, const std::string& stem,
                                      model::KeyDatabase& db, int32_t tolerance);

}  // namespace zembrix::capture
