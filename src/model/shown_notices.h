#pragma once

#include <string>

namespace zembrix::model {

// Notices a user needs to read once, not at every start (a missing /dev/uinput, what hot keys can
// do under XWayland): remembered in a small file of the data folder, one key a line, apart from
// Zembrix.ini.
constexpr const char* kShownNoticesFileName = "ShownNotices.txt";

// True the first time `key` is asked about in the file at `path`, which then remembers it; false
// once it is there. A file that cannot be read or written counts as not yet shown: a notice is
// shown again rather than lost.
bool FirstShowing(const std::string& path, const std::string& key);

}  // namespace zembrix::model
