#pragma once

#include <cstdint>
#include <vector>

#include "capture/duration_list.h"
#include "model/active_values.h"
#include "model/key_database.h"

namespace zembrix::capture {

// What recognition makes of one press, for trying keys on the Learn Key page: the keys it fires, or,
// when none, the key it came closest to.
struct PressVerdict {
    // The keys recognition fires during the press, in order (a held button may fire one several times).
    std::vector<int> recognised;
    // The durations of the press up to the end of the first recognised code: what matched the key.
    size_t firstCodeEnd = 0;
    // Not recognised: the key with the fewest durations outside their band (first in key order on
    // a tie), where in the press it lines up best, and how many fall outside (a press shorter than
    // the key counts the missing ones too). -1 when no key has samples.
    int closestKey = -1;
    size_t closestEnd = 0;  // the press's durations [0, closestEnd) end where the key's code ends
    size_t outsideBand = 0;

    bool Recognised() const { return !recognised.empty(); }
};

// Runs `press` (a mark first; the silence before it not included) through a recogniser of its own
// over `db`'s keys with the tolerance and framing of `active`, so that nothing is dispatched, then
// looks for the closest key when it fired none.
PressVerdict JudgePress(const std::vector<Duration>& press, const model::KeyDatabase& db,
                        const model::ActiveValues& active);

}  // namespace zembrix::capture
