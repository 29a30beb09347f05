#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zembrix::model {

// The carrier of each imported key whose remote sends on another frequency than 38 kHz, so that
// sending it later uses the right one. Remote.dat keeps its format; this file lies beside it:
//
//   Power 36000
//   Vol_up 36000
//
// one key name and frequency (Hz) a line. Lines that do not read so are passed over; a key not
// listed sends at 38 kHz.
constexpr const char* kKeyCarriersFileName = "Carriers.txt";
constexpr uint32_t kDefaultCarrierHz = 38000;

using KeyCarriers = std::map<std::string, uint32_t, std::less<>>;

KeyCarriers ParseKeyCarriers(std::string_view text);
std::string FormatKeyCarriers(const KeyCarriers& carriers);
// The carriers file beside the data files of `folder`; none listed when it is missing or unreadable.
KeyCarriers ReadKeyCarriers(const std::string& folder);
// The carrier of `keyName` (kDefaultCarrierHz when not listed).
uint32_t CarrierOfKey(const KeyCarriers& carriers, const std::string& keyName);

}  // namespace zembrix::model
