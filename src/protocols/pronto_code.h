#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocols/remote_file.h"

namespace zembrix::protocols {

// Pronto hex, learned codes only: "0000 FFFF N1 N2" then N1 burst pairs sent once and N2 sent
// while held, each a count of carrier periods; the carrier period is FFFF * 0.241246 µs.
//
// A file holds one code a line, each optionally after a name ("Power: 0000 006D ...",
// "Power 0000 006D ..."); unnamed codes are named `stem`.

// Where the code begins in `line`, npos when the line holds none.
size_t FindProntoCode(std::string_view line);

struct ProntoSignal {
    Durations durations;
    uint32_t carrier = 0;
};
// The durations of a code (the once part, or the repeat part when there is none); nothing, with
// the reason in `error`, when the code is damaged or not a learned one.
std::optional<ProntoSignal> DecodePronto(std::string_view code, std::string& error);

RemoteFileContents ReadProntoFile(std::string_view text, const std::string& stem);

}  // namespace zembrix::protocols
