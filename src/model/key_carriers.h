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
// one key name and frequency (Hz) a line, each ended by a line feed. Lines that do not read so are
// passed over (and count as damage); a key not listed sends at 38 kHz. The carriers are loaded and
// saved with the keys (LoadKeyDatabase, SaveKeyDatabase), in the same step.
constexpr const char* kKeyCarriersFileName = "Carriers.txt";
constexpr uint32_t kDefaultCarrierHz = 38000;

using KeyCarriers = std::map<std::string, uint32_t, std::less<>>;

// The carriers of `text`. `damagedLine`, when given, gets the first line (from 1) the writer would
// not have written: not "NAME HZ" with HZ a decimal number above 0, a control byte in it, or a last
// line without its line feed (a cut file); 0 when there is none.
KeyCarriers ParseKeyCarriers(std::string_view text, int* damagedLine = nullptr);
// "Unable to load Carriers.txt, file is corrupted at line N"
std::string CarriersDamagedMessage(int line);
std::string FormatKeyCarriers(const KeyCarriers& carriers);
// The carriers file beside the data files of `folder`; none listed when it is missing or unreadable.
KeyCarriers ReadKeyCarriers(const std::string& folder);
// The carrier of `keyName` (kDefaultCarrierHz when not listed).
uint32_t CarrierOfKey(const KeyCarriers& carriers, const std::string& keyName);

}  // namespace zembrix::model
