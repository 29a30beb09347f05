#pragma once

#include <string>
#include <string_view>

namespace zembrix::model {

// Replaces `path` with `contents` so that the old file stays whole when anything fails: the bytes go
// to a temporary file in the same folder, which is flushed (and, with `sync`, forced to the disk)
// before it is renamed over `path`. Keeps the old file's permissions. Returns false on any failure,
// with no temporary file left behind.
bool WriteFileAtomically(const std::string& path, std::string_view contents, bool sync = true);

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace zembrix::model
