#pragma once

#include <optional>
#include <string>

#include "model/key_database.h"

namespace zembrix::model {

// Zembrix.bin finds a slot's key by its index in Remote.dat, and every slot also carries its key's
// name: after a hand edit, a copied Remote.dat or a key renamed outside the program, a used slot
// whose name differs from the key at its index is moved to the first key of its name in the same
// Group. One whose name no key has (among the first 100), or whose place is taken, or that lies beyond
// the learned keys, goes to the waiting slots (KeyDatabase::waitingSlots): it would otherwise run on
// a key it was never meant for, and removing it would lose it. A slot without a name stays. Returns
// the one message that says what was done, nothing when every slot was on its key; marks the
// database modified then.
std::optional<std::string> RelinkSlotsByKeyName(KeyDatabase& db);

}  // namespace zembrix::model
