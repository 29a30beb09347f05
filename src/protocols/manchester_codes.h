#pragma once

#include <optional>

#include "protocols/frame_fit.h"

namespace zembrix::protocols {

// The Philips bi-phase protocols: RC5 and RC5X (889 µs half bits, a 1 is space then mark) and RC6
// mode 0 and the MCE variant of mode 6 (444 µs half bits, a 1 is mark then space, a leader and a
// double-length toggle bit). Toggle bits are read past and sent as 0, so the two presses of a
// button decode alike.

std::optional<FrameReading> DecodeRc5Frame(DurationSpan frame);
std::optional<FrameReading> DecodeRc6Frame(DurationSpan frame);

std::optional<Durations> EncodeManchesterCode(const IrCode& code);

}  // namespace zembrix::protocols
