#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocols/frame_fit.h"

namespace zembrix::protocols {

// The protocols whose bits are told apart by the length of a space (pulse distance: NEC and its
// kin, Samsung32, Pioneer, JVC, Kaseikyo, RCA, Sharp) or of a mark (pulse width: Sony SIRC).
// Each decoder takes one frame; each encoder returns nothing when it does not know the protocol
// name or the address or command does not fit its fields.

std::optional<FrameReading> DecodeNecFrame(DurationSpan frame);  // NEC, NECext, NEC42(ext)
std::optional<FrameReading> DecodePioneerFrame(DurationSpan frame);
std::optional<FrameReading> DecodeSamsungFrame(DurationSpan frame);
std::optional<FrameReading> DecodeJvcFrame(DurationSpan frame);
std::optional<FrameReading> DecodeKaseikyoFrame(DurationSpan frame);
std::optional<FrameReading> DecodeRcaFrame(DurationSpan frame);
std::optional<FrameReading> DecodeSharpFrame(DurationSpan frame);
std::optional<FrameReading> DecodeSircFrame(DurationSpan frame);

std::optional<Durations> EncodePulseCode(const IrCode& code);

}  // namespace zembrix::protocols
