#pragma once

#include <optional>
#include <string>

namespace zembrix::model {

// Notices a user needs to read once, not at every start (a missing /dev/uinput, what hot keys can
// do under XWayland): remembered in a small file of the data folder, one key a line, apart from
// Zembrix.ini.
constexpr const char* kShownNoticesFileName = "ShownNotices.txt";

// True the first time `key` is asked about in the file at `path`, which then remembers it; false
// once it is there. A file that cannot be read (never waited on: a pipe or a folder in its place is
// refused) or is damaged counts as not yet shown and is left as it is: a notice is shown again rather
// than lost.
bool FirstShowing(const std::string& path, const std::string& key);

// Why the file at `path` is not used ("Unable to read <path>: <reason>", or
// "Unable to load ShownNotices.txt, file is corrupted! "); nothing when it is fine or missing. The
// start-up load tells it with the other data files.
std::optional<std::string> ShownNoticesProblem(const std::string& path);

}  // namespace zembrix::model
