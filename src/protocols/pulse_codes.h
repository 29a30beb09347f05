#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocols/ir_protocol.h"

namespace zembrix::protocols {

// The protocols whose bits are told apart by the length of a space (pulse distance: NEC and its
// kin, Samsung32, Pioneer, JVC, Kaseikyo, RCA, Sharp) or of a mark (pulse width: Sony SIRC).
// Each decoder takes one frame; each encoder returns nothing when it does not know the protocol
// name or the address or command does not fit its fields.

std::optional<DecodedFrame> DecodeNecFrame(DurationSpan frame);  // NEC, NECext, NEC42(ext), Pioneer
std::optional<DecodedFrame> DecodeSamsungFrame(DurationSpan frame);
std::optional<DecodedFrame> DecodeJvcFrame(DurationSpan frame);
std::optional<DecodedFrame> DecodeKaseikyoFrame(DurationSpan frame);
std::optional<DecodedFrame> DecodeRcaFrame(DurationSpan frame);
std::optional<DecodedFrame> DecodeSharpFrame(DurationSpan frame);
std::optional<DecodedFrame> DecodeSircFrame(DurationSpan frame);

std::optional<Durations> EncodePulseCode(const IrCode& code);

}  // namespace zembrix::protocols
