#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/duration_list.h"

namespace zembrix::capture {

// Where a press decodes with a known protocol, the protocol says what each duration was meant to
// be. Three presses give a duration that occurs once per code (a header) only three values, often
// far enough off that later presses at the edge of the band miss; the protocol's timing, fitted to
// all the presses' durations at once, puts every sample where this remote and receiver really are.

// Per position of `press`, the duration its protocol sends there, or 0 where none is known: the
// pauses between frames, and frames that no protocol decodes, or whose code sent again (with toggle
// bits as 0) does not line up with them within `tolerance`.
std::vector<Duration> NominalDurations(const std::vector<Duration>& press, int32_t tolerance);

// The samples for the positions with a nominal duration (0 elsewhere): received = scale × nominal
// + offset, one offset for marks and one for spaces (a receiver lengthens marks and shortens spaces
// by about the same time; a remote's clock runs a little fast or slow), fitted to every press's
// values in proportion to the nominal length. Nothing when no position has a nominal duration, or
// when a press's value falls outside `tolerance` of the fitted sample.
std::optional<std::vector<Duration>> FitNominalDurations(const std::vector<std::vector<Duration>>& presses,
                                                         const std::vector<Duration>& nominal,
                                                         int32_t tolerance);

}  // namespace zembrix::capture
