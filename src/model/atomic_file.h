#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix::model {

// Replaces `path` with `contents` so that the old file stays whole when anything fails: the bytes go
// to an unnamed file in the target's folder, which is flushed (and, with `sync`, forced to the disk)
// before it is given a name and renamed over the target. A symbolic link stays a link: the file it
// points to is replaced. Keeps the old file's permissions. Returns false on any failure, with no
// temporary file left behind; a save killed part-way leaves nothing either.
bool WriteFileAtomically(const std::string& path, std::string_view contents, bool sync = true);

// One file of a save that replaces several together.
struct FileContents {
    std::string path;
    std::string_view contents;
};

// Writes and flushes every file first and only then renames them into place one right after the
// other, so that a kill leaves a mix of old and new files only in that short gap. Nothing is
// replaced when any file cannot be written; `failed` then lists the paths that could not. A file the
// user has write-protected is never replaced (see WriteProtectionRefusal). Temporary files that a
// killed save left beside a target are removed.
bool WriteFilesAtomically(const std::vector<FileContents>& files, bool sync,
                          std::vector<std::string>& failed);

// "Unable to write <path>: <reason>" when `path` names an existing file (through any links) that the
// user may not write: the rename of a save would otherwise go around the protection. A file without
// any write permission counts as protected also for root, who could write it anyway.
std::optional<std::string> WriteProtectionRefusal(const std::string& path);

// "Unable to write <path>: <reason>"
std::string UnableToWriteMessage(const std::string& path, const std::string& reason);

// Removes the temporary files a save killed between naming and renaming left beside `path`; returns
// their names.
std::vector<std::string> RemoveStaleTemporaries(const std::string& path);

// The journal of a save of several files, in the data folder while the save renames its files.
constexpr const char* kSaveJournalFileName = "Zembrix.saving";

// Saves several files of `folder` as one step: every file is written (with `sync`, forced to the
// disk) to a temporary beside it, then a journal naming them all is put in place, then each is
// renamed over its file, then the journal goes. A save stopped at any point leaves either the old
// files (and temporaries, which the next load removes) or a journal, which the next load finishes:
// never new files beside old ones. Nothing is replaced when any file cannot be written (`failed`
// lists them), is write-protected or is no regular file. Saves of one folder take turns, also across
// processes.
bool SaveFilesTogether(const std::string& folder, const std::vector<FileContents>& files, bool sync,
                       std::vector<std::string>& failed);

// The first step of a load from `folder`: puts in place the files of a save stopped after its journal
// was written, and removes the temporaries a save stopped before that left beside `paths` (the data
// files). The one line that says what was done; nothing when there was nothing to do.
std::optional<std::string> FinishInterruptedSave(const std::string& folder,
                                                 const std::vector<std::string>& paths);

enum class ReadStatus { kRead, kMissing, kFailed };

// A missing file (the start of a new setup) told apart from one that exists but cannot be read: only
// the first may be taken for an empty file.
struct ReadResult {
    ReadStatus status = ReadStatus::kRead;
    std::string reason;  // why it could not be read, for kFailed

    bool read() const { return status == ReadStatus::kRead; }
};

// Reads the whole regular file; a folder, a device or a pipe is a failure, never waited on.
ReadResult ReadFile(const std::string& path, std::string& contents);

// Reads the whole file; false when it is missing or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// "Unable to read <path>: <reason>"
std::string UnableToReadMessage(const std::string& path, const std::string& reason);

// The file a path finally names once every symbolic link on the way has been followed (also a link
// whose target does not exist yet); `path` itself when it is no link.
std::string FollowLinks(const std::string& path);

}  // namespace zembrix::model
