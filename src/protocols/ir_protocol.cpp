#include "protocols/ir_protocol.h"

#include <cctype>
#include <cstdio>

#include "protocols/frame_fit.h"
#include "protocols/manchester_codes.h"
#include "protocols/pulse_codes.h"
#include "protocols/rcmm_code.h"

namespace zembrix::protocols {
namespace {

using FrameDecoder = std::optional<FrameReading> (*)(DurationSpan);

// Every one is tried: where two read a frame, the one whose timing it fits more closely wins.
constexpr FrameDecoder kDecoders[] = {
    DecodeNecFrame,      DecodePioneerFrame, DecodeSamsungFrame, DecodeJvcFrame,
    DecodeKaseikyoFrame, DecodeRcaFrame,     DecodeSharpFrame,   DecodeSircFrame,
    DecodeRc5Frame,      DecodeRc6Frame,     DecodeRcmmFrame,
};

struct ProtocolInfo {
    const char* name;
    uint32_t carrier;
    uint32_t framePeriodUs = 0;  // from one copy's start to the next's; 0: none set
};

constexpr uint32_t kSircFramePeriodUs = 45000;

constexpr ProtocolInfo kProtocols[] = {
    {"NEC", 38000},
    {"NECext", 38000},
    {"NEC42", 38000},
    {"NEC42ext", 38000},
    {"Samsung32", 38000},
    {"RC5", 36000},
    {"RC5X", 36000},
    {"RC6", 36000},
    {"SIRC", 40000, kSircFramePeriodUs},
    {"SIRC15", 40000, kSircFramePeriodUs},
    {"SIRC20", 40000, kSircFramePeriodUs},
    {"Kaseikyo", 37000},
    {"RCA", 56000},
    {"Pioneer", 40000},
    {"RC6MCE", 36000},
    {"JVC", 38000},
    {"Sharp", 38000},
    {"RCMM12", 36000},
    {"RCMM24", 36000},
    {"RCMM32", 36000},
};

// The table's entry for a protocol by any of its names; nullptr for one it lacks.
const ProtocolInfo* InfoOf(const std::string& protocol) {
    const std::string name = CanonicalProtocolName(protocol);
    for (const ProtocolInfo& info : kProtocols)
        if (name == info.name) return &info;
    return nullptr;
}

constexpr uint32_t kDefaultCarrier = 38000;

// Sharp sends every code twice (the second time inverted): that pair is one press.
int FramesPerPress(const IrCode& code) { return code.protocol == "Sharp" ? 2 : 1; }

std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::optional<DecodedFrame> DecodeFrame(DurationSpan frame) {
    std::optional<DecodedFrame> best;
    double bestMisfit = 0;
    for (FrameDecoder decode : kDecoders) {
        const std::optional<FrameReading> reading = decode(frame);
        if (!reading) continue;
        const std::optional<double> misfit = Misfit(frame, reading->nominal);
        if (misfit && (!best || *misfit < bestMisfit)) {
            best = reading->decoded;
            bestMisfit = *misfit;
        }
    }
    return best;
}

bool IsRepeatFrame(DurationSpan frame) {
    const std::optional<DecodedFrame> decoded = DecodeFrame(frame);
    return decoded && decoded->repeat && decoded->code.address == 0 && decoded->code.command == 0 &&
           (decoded->code.protocol == "NEC" || decoded->code.protocol == "Samsung32");
}

std::optional<DecodedSignal> Decode(DurationSpan signal) {
    std::optional<DecodedSignal> result;
    int codeFrames = 0;
    for (DurationSpan frame : SplitFrames(signal)) {
        const std::optional<DecodedFrame> decoded = DecodeFrame(frame);
        // Flashes, noise and a frame cut short by the end of the capture say nothing of the code.
        if (!decoded) continue;
        if (IsRepeatFrame(frame)) {
            if (result) result->repeat = true;
            continue;
        }
        if (!result) {
            result = DecodedSignal{decoded->code, decoded->repeat};
        } else if (decoded->code != result->code) {
            return std::nullopt;  // two buttons
        }
        ++codeFrames;
        if (decoded->repeat || codeFrames > FramesPerPress(result->code)) result->repeat = true;
    }
    return result;
}

uint32_t FramePeriodOf(const std::string& protocol) {
    const ProtocolInfo* info = InfoOf(protocol);
    return info != nullptr ? info->framePeriodUs : 0;
}

std::optional<Durations> Encode(const IrCode& code) {
    IrCode named = code;
    named.protocol = CanonicalProtocolName(code.protocol);
    if (named.protocol.empty()) return std::nullopt;
    if (std::optional<Durations> durations = EncodePulseCode(named)) return durations;
    if (std::optional<Durations> durations = EncodeManchesterCode(named)) return durations;
    return EncodeRcmmCode(named);
}

std::optional<Durations> Encode(const std::string& protocol, uint32_t address, uint32_t command) {
    return Encode(IrCode{protocol, address, command});
}

uint32_t CarrierOf(const std::string& protocol) {
    const ProtocolInfo* info = InfoOf(protocol);
    return info != nullptr ? info->carrier : kDefaultCarrier;
}

const std::vector<std::string>& ProtocolNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ProtocolInfo& info : kProtocols) list.emplace_back(info.name);
        return list;
    }();
    return names;
}

std::string CanonicalProtocolName(const std::string& name) {
    const std::string lower = Lower(name);
    // Sanyo's LC7461 frames are NEC42 frames.
    if (lower == "sanyo") return "NEC42";
    for (const ProtocolInfo& info : kProtocols)
        if (lower == Lower(info.name)) return info.name;
    return {};
}

std::string FormatCode(const IrCode& code) {
    char text[64];
    std::snprintf(text, sizeof text, " 0x%02X / 0x%02X", code.address, code.command);
    return code.protocol + text;
}

}  // namespace zembrix::protocols
