#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/key_templates.h"

namespace zembrix::capture {

// Pairs of learned keys that recognition cannot tell apart at a tolerance: pressing `pressed` may
// be recognised as `recognisedAs`. Each pair is judged on the learned codes themselves, the one
// key's code standing for a press of it.
enum class ConflictKind {
    kSimilar,  // the codes match each other: the later key can never be recognised
    kTail,     // the other key's code matches the end of this press and comes first in key order
    kInside,   // the other key's code matches inside this press and fires before the press ends
};

struct KeyConflict {
    int pressed = -1;
    int recognisedAs = -1;
    ConflictKind kind = ConflictKind::kSimilar;

    bool operator==(const KeyConflict&) const = default;
};

// The conflicts at `tolerance`, ordered by pressed key, then by the other key. With end-of-code
// framing a code inside or at the end of a longer press no longer wins, so only similar codes
// remain. Keys without samples are left out.
std::vector<KeyConflict> FindKeyConflicts(const model::KeyTemplates& keys, int32_t tolerance, bool framing);

// "Pressing Mute may be recognised as Power", with the reason.
std::string ConflictText(const KeyConflict& conflict, const model::KeyTemplates& keys);
// "similar", "tail" or "inside".
const char* ConflictKindName(ConflictKind kind);

}  // namespace zembrix::capture
