#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zembrix::platform {

// Splits a command line into words the way a POSIX shell does, without running one: blanks part
// words; single quotes keep everything literally; double quotes keep everything but a backslash
// before $ ` " \ or a newline; an unquoted backslash keeps the next character (and joins lines);
// "" or '' is an empty word; an unquoted "~" or "~/" at the start of a word becomes `home`.
// Nothing else is interpreted: $VAR, *, ;, | and > stay the characters they are. nullopt when a
// quote is left open or the line ends in a lone backslash.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& line, const std::string& home);

}  // namespace zembrix::platform
