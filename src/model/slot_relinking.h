#pragma once

#include <optional>
#include <string>

#include "model/key_database.h"

namespace zembrix::model {

// Zembrix.bin and Remote.dat are renamed into place one after the other: a save killed between the
// two renames leaves a new Group table beside the old keys, where a slot's index no longer names its
// key. Every slot also carries its key's name, so a used slot whose name differs from the key at its
// index is moved to the first key of its name in the same Group; one whose name no key has, or whose
// place is taken, is removed, since it would run on a key it was never meant for. A slot beyond the
// learned keys moves when a key of its name exists, and otherwise stays (no key fires it), as does a
// slot without a name. Returns the one message
// that says what was done, nothing when every slot was on its key; marks the database modified then.
std::optional<std::string> RelinkSlotsByKeyName(KeyDatabase& db);

}  // namespace zembrix::model
