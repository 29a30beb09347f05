#pragma once

#include <optional>

#include "protocols/frame_fit.h"

namespace zembrix::protocols {

// RC-MM (Philips, 36 kHz): two bits per space after a short mark, in 12, 24 or 32 bits, most
// significant first. "RCMM12" has a 4-bit address and 8-bit command, "RCMM24" and "RCMM32" an 8-
// and a 16-bit address over a 16-bit command.
std::optional<FrameReading> DecodeRcmmFrame(DurationSpan frame);
std::optional<Durations> EncodeRcmmCode(const IrCode& code);

}  // namespace zembrix::protocols
