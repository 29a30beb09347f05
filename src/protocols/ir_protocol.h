#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocols/ir_timing.h"

namespace zembrix::protocols {

// A button's code as its protocol names it. Protocol names, and how address and command are cut
// from the bits, follow the Flipper IR file conventions, so that a decoded key and a parsed
// Flipper signal agree: "NEC", "NECext", "NEC42", "NEC42ext", "Samsung32", "RC5", "RC5X", "RC6",
// "SIRC", "SIRC15", "SIRC20", "Kaseikyo", "RCA", "Pioneer". The protocols Flipper does not know get
// names in the same style: "RC6MCE", "JVC", "Sharp", "RCMM12", "RCMM24", "RCMM32". Sanyo's frames
// are NEC42 frames and decode as such ("Sanyo" is accepted when encoding).
struct IrCode {
    std::string protocol;
    uint32_t address = 0;
    uint32_t command = 0;

    bool operator==(const IrCode&) const = default;
};

// One frame as decoded: a code, or a repeat frame that only says the button is still held.
struct DecodedFrame {
    IrCode code;
    bool repeat = false;
};

// What a whole signal (a learned key, an imported one) decodes to.
struct DecodedSignal {
    IrCode code;
    // The signal also holds repeat frames or repeated copies of the code (a held button).
    bool repeat = false;
};

// The frame of `frame` (mark first, no pause inside), or nothing when no protocol knows it. A
// repeat frame of a protocol whose repeats carry no code (NEC's 9000/2250) gives protocol "NEC"
// with address and command 0.
std::optional<DecodedFrame> DecodeFrame(DurationSpan frame);

// The code of a signal: its first frame that decodes to a code (flashes and noise before it are
// passed over); the other frames must be repeat frames or the same code again (toggle bits
// differing), else the signal holds several buttons and does not decode.
std::optional<DecodedSignal> Decode(DurationSpan signal);

// Whether `frame` is a repeat frame without a code (NEC's and Samsung's held-button frames).
bool IsRepeatFrame(DurationSpan frame);

// The durations that send `code` once (several frames with their pauses where the protocol sends
// them together, as Sharp does), ending with a mark; nothing for an unknown protocol or an address
// or command wider than the protocol's fields. Toggle bits are sent as 0.
std::optional<Durations> Encode(const IrCode& code);
std::optional<Durations> Encode(const std::string& protocol, uint32_t address, uint32_t command);

// The carrier the protocol's remotes send on, in Hz (38000 where unknown).
uint32_t CarrierOf(const std::string& protocol);

// How far apart the starts of a code's frames are when a remote sends it again (Sony: every 45 ms),
// so the pause between two copies is this less the frame; 0 where the protocol sets no period.
uint32_t FramePeriodOf(const std::string& protocol);

// The protocol names Encode knows, in the order above.
const std::vector<std::string>& ProtocolNames();

// The name as written in Encode's table for `name` in any letter case ("nec" -> "NEC"); empty when
// unknown.
std::string CanonicalProtocolName(const std::string& name);

// "NEC 0x04 / 0x08": how the page and the reports show a code.
std::string FormatCode(const IrCode& code);

}  // namespace zembrix::protocols
