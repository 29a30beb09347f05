#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/ir_timing.h"

namespace zembrix::protocols {

// One button read from a remote file, as durations ready to be learned.
struct ImportedSignal {
    std::string name;      // as the file gives it
    Durations durations;   // mark first, ending with a mark
    uint32_t carrier = 0;  // Hz; 0 when the file does not say
    int line = 0;          // where the file gives it
};

// An entry of the file that could not be turned into durations, and why.
struct ImportProblem {
    int line = 0;
    std::string text;
};

struct RemoteFileContents {
    const char* format = "";  // "Flipper IR file", "lircd.conf", ...
    std::vector<ImportedSignal> buttons;
    std::vector<ImportProblem> problems;
};

enum class RemoteFormat { kUnknown, kFlipper, kLircd, kKeytable, kPronto, kMode2 };

// The format of a remote file, told from its content alone.
RemoteFormat DetectRemoteFormat(std::string_view text);
const char* RemoteFormatName(RemoteFormat format);

// The buttons of a remote file of any format above; `stem` names the buttons of a file without
// names (mode2, unnamed Pronto codes). Nothing, with the reason in `error`, when the format is not
// recognised.
std::optional<RemoteFileContents> ReadRemoteFile(std::string_view text, const std::string& stem,
                                                 std::string& error);

// --- Shared by the readers. ---

// The lines of `text` with their numbers (from 1), line ends and a trailing CR removed.
struct NumberedLine {
    int number = 0;
    std::string_view text;
};
std::vector<NumberedLine> SplitLines(std::string_view text);

// `text` without blanks at either end.
std::string_view Trimmed(std::string_view text);
// The blank-separated words of `text`.
std::vector<std::string_view> Words(std::string_view text);
// A whole unsigned number in base 10, or 0x-prefixed hex (base 0 with `anyBase`, as C reads it).
std::optional<uint64_t> ParseNumber(std::string_view word, bool anyBase = true);

// A whole number in hex digits without prefix.
std::optional<uint64_t> ParseHex(std::string_view word);

// Makes durations learnable: leading spaces and trailing spaces go, zero durations are refused
// (false). Also false when nothing is left.
bool CleanDurations(Durations& durations);

}  // namespace zembrix::protocols
