#pragma once

#include <cstdint>
#include <vector>

#include "test_remotes.h"

namespace zembrix::bench {

// Keys learned as a user learns them, through the learning rules (clean-up, several presses), then
// recognised on ordinary presses with framing off and on:
// - from one capture with a flash before the press and a held button's repeats after it, tried at
//   ±10 % jitter, the clean-up on (and off, for comparison);
// - from three presses jittered ±15 %, tried at ±25 %, beside one press at ±15 %.
// Prints its tables after the learned-from-template ones.
void PrintLearnedFromPresses(const std::vector<TestRemote>& remotes, int presses, uint32_t seed,
                             int32_t tolerance);

}  // namespace zembrix::bench
