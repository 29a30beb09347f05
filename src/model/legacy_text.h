#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zembrix::model {

// Names in the data files are bytes. Files written on Windows hold them in its 8-bit code page
// (Windows-1252), newer ones in UTF-8; a name is shown as UTF-8 when it is valid UTF-8 and read as
// Windows-1252 otherwise. The bytes themselves are never rewritten: an item keeps the bytes it was
// loaded with, and names are compared as bytes.

bool IsValidUtf8(std::string_view bytes);

// The UTF-8 text to show for the stored `bytes`.
std::string ShownText(std::string_view bytes);

// The stored name a typed (UTF-8) name stands for: the bytes of the first of `existing` that are
// either equal to it or shown as it, else the typed text itself. So typing a legacy name finds the
// item instead of making a second one.
std::string StoredName(const std::string& typed, const std::vector<std::string>& existing);

}  // namespace zembrix::model
