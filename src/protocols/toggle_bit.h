#pragma once

#include <optional>

#include "protocols/ir_protocol.h"

namespace zembrix::protocols {

// Whether the protocol flips a bit at every press of a button (RC5, RC5X, RC6, RC6 MCE).
bool HasToggleBit(const std::string& protocol);

// The signal as the same button sends it on its next press: every RC5, RC5X, RC6 and RC6 MCE frame
// with its toggle bit flipped, the durations in between as they were. The flipped frame keeps the
// signal's own bias (marks and spaces each off their nominal lengths by the frame's average).
// Nothing when no frame of the signal has a toggle bit.
std::optional<Durations> WithToggleFlipped(DurationSpan signal);

}  // namespace zembrix::protocols
