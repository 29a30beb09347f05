#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/network_receivers.h"
#include "protocols/ir_protocol.h"

namespace zembrix::actions {

// A code as an ESP receiver (Tasmota, OpenMQTTGateway: the IRremoteESP8266 library) reports it:
// the protocol's name, its bit count, and the bits as sent, the first one sent as the highest.
struct ReceivedCode {
    std::string protocol;  // upper case: "NEC", "SAMSUNG", "SONY", "RC5", ...
    unsigned bits = 0;
    uint64_t data = 0;

    bool operator==(const ReceivedCode&) const = default;
};

// What one message of a network receiver says.
struct NetworkPayload {
    enum class Content {
        Nothing,      // not an IR message (Tasmota answers commands on the same topic)
        Timings,      // durations: matched by recognition like a local receiver's
        Code,         // protocol and code only
        RepeatFrame,  // "the button is still held", without a code (NEC's repeat frame)
        Hash,         // a frame the device could not decode, named by its hash
    };
    Content content = Content::Nothing;
    // µs, mark first, marks and spaces alternating (Timings). For the zembrix kind, the durations
    // as the other node's receiver measured them, in stream order: the first may be the pause
    // before the signal.
    std::vector<uint32_t> durations;
    ReceivedCode code;    // Code
    bool repeat = false;  // Code: the device took it for a repeat of the code before (Tasmota's Repeat)
    std::string hash;     // Hash
};

struct PayloadReading {
    NetworkPayload payload;
    std::string refusal;  // why the message was refused; empty when it was read
};

// Bigger messages are refused unread: no receiver sends a code this long.
constexpr size_t kNetworkPayloadLimit = 64 * 1024;
// More timings than any remote's code: refused.
constexpr size_t kNetworkTimingLimit = 4096;

// Reads one message of a receiver of `kind` (formats in the README). Never throws.
PayloadReading ReadNetworkPayload(model::NetworkReceiverKind kind, std::string_view message);

// Tasmota's compact RawData ("+9185-4490+650-500+655dE-1630C..."): each value written out is
// remembered in turn as A, B, C...; a letter repeats one, upper case as a mark, lower case as a
// space. Signed µs (positive = mark), or nothing when the text is not in that form.
std::optional<std::vector<int64_t>> ReadCompactRawData(std::string_view text);

// Signed timings (positive = mark) as alternating durations starting with a mark: spaces before the
// first mark are dropped, neighbours of the same sign joined. Nothing when a timing is 0 or out of
// range.
std::optional<std::vector<uint32_t>> DurationsFromSignedTimings(const std::vector<int64_t>& timings);

// The code `received` names in this program's terms (protocols::IrCode), with the toggle bit it
// carries (RC5, RC6) apart; nothing for a protocol not matched by code.
struct ReceivedIrCode {
    protocols::IrCode code;
    std::optional<bool> toggle;
};
std::optional<ReceivedIrCode> IrCodeOf(const ReceivedCode& received);

// The JSON a zembrix-kind receiver reads: {"durations":[...]} (see ReadNetworkPayload).
std::string ZembrixDurationsMessage(const std::vector<uint32_t>& durations);
// Home Assistant's infrared receiver state: {"timings":[9000,-4500,...],"modulation":38000}, the
// durations from their first mark on.
std::string InfraredTimingsMessage(const std::vector<uint32_t>& durations, bool firstIsMark);

}  // namespace zembrix::actions
