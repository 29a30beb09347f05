#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocols/remote_file.h"

namespace zembrix::protocols {

// Flipper IR files:
//
//   Filetype: IR signals file               (or "IR library file")
//   Version: 1
//   #
//   name: Power
//   type: parsed
//   protocol: NEC
//   address: 04 00 00 00                    (little-endian bytes)
//   command: 08 00 00 00
//   #
//   name: Vol_up
//   type: raw
//   frequency: 38000
//   duty_cycle: 0.330000
//   data: 9024 4512 579 ...                 (mark first)
//
// A parsed signal is encoded with its protocol; a signal that cannot be is reported by the line of
// the field at fault.
RemoteFileContents ReadFlipperIrFile(std::string_view text);

// Whether the file's first line names an infrared file, as the Flipper requires ("IR signals file"
// or "IR library file", with "Version: 1" where a version follows); false with the line and what
// was expected in `error` otherwise.
bool CheckFlipperHeader(std::string_view text, std::string& error);

// A key to write: parsed when it decodes to a protocol Flipper knows, raw otherwise.
struct ExportedKey {
    std::string name;
    Durations durations;
    uint32_t carrier = 0;  // 0: the protocol's or 38 kHz
};
std::string FormatFlipperIrFile(const std::vector<ExportedKey>& keys);

}  // namespace zembrix::protocols
