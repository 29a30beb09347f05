#pragma once

#include <optional>

#include "protocols/ir_protocol.h"

namespace zembrix::protocols {

// One decoder's reading of a frame: the code, and position by position the durations its protocol
// sends for that code. A decoder checks each duration against its own margins; the nominal frame
// lets the frame be judged as a whole, and two protocols that both read a frame be compared.
struct FrameReading {
    DecodedFrame decoded;
    Durations nominal;  // as long as the frame
};

// How far `frame` lies from `nominal` (of the same length) when it fits its protocol as a whole,
// not only duration by duration: its length (leader to last mark) within a fifth of the nominal
// length, the skew (marks longer, spaces as much shorter) no more than a receiver makes, and no
// duration, the leader neither, far off. Nothing when it does not fit, or is too far off.
// The misfit is the mean distance of each duration from its nominal length, relative to that length,
// once the skew is taken out, plus how far the frame's whole length is off, relative: near 0 for a
// clean frame, about 0.05 for one jittered by ±10 %; a frame read with another protocol's unit (RC6's
// 444 µs halves as Sony's 600 µs units) lands at 0.3 or more.
std::optional<double> Misfit(DurationSpan frame, DurationSpan nominal);

}  // namespace zembrix::protocols
