#include "model/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

namespace zembrix::model {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on a path's links

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

mode_t NewFileMode(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A rename is only durable once the folder itself is synced.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr char kTemporaryInfix[] = ".tmp-";
constexpr size_t kSuffixLength = 6;

bool IsSuffixLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string RandomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(kSuffixLength, '_');
    for (char& c : suffix) c = kLetters[pick(random)];
    return suffix;
}

// The new contents of one file, kept in a file without a name until the save puts it in place, so a
// save that is killed while writing leaves nothing behind. Where the file system has no unnamed
// files, a named temporary stands in.
class StagedFile {
  public:
    explicit StagedFile(const std::string& path) : target_(FollowLinks(path)) {}
    ~StagedFile() { Discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Write(std::string_view contents, bool sync) {
        const mode_t mode = NewFileMode(target_);
        fd_ = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) OpenNamedTemporary();
        if (fd_ < 0) return false;
        if (::fchmod(fd_, mode) != 0 || !WriteAll(fd_, contents)) return false;
        return !sync || ::fsync(fd_) == 0;
    }

    // Gives the written file a temporary name beside the target, ready to be renamed over it.
    bool Name() {
        if (tempName_.empty() && !LinkUnnamedFile()) return false;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    bool Replace() {
        if (::rename(tempName_.c_str(), target_.c_str()) != 0) return false;
        tempName_.clear();
        return true;
    }

    std::string folder() const { return FolderOf(target_); }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return tempName_; }

  private:
    void OpenNamedTemporary() {
        std::string name = target_ + kTemporaryInfix + "XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) tempName_ = name;
    }

    bool LinkUnnamedFile() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = target_ + kTemporaryInfix + RandomSuffix();
            int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT)
                linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            if (linked == 0) {
                tempName_ = name;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    void Discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!tempName_.empty()) ::unlink(tempName_.c_str());
        tempName_.clear();
    }

    std::string target_;
    int fd_ = -1;
    std::string tempName_;
};

}  // namespace

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char target[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0) return current;
        std::string next(target, static_cast<size_t>(length));
        current = next[0] == '/' ? next : FolderOf(current) + "/" + next;
    }
    return current;
}

std::optional<std::string> WriteProtectionRefusal(const std::string& path) {
    const std::string target = FollowLinks(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return UnableToWriteMessage(path, std::strerror(errno));
    if ((info.st_mode & 0222) == 0) return UnableToWriteMessage(path, std::strerror(EACCES));
    return std::nullopt;
}

std::string UnableToWriteMessage(const std::string& path, const std::string& reason) {
    return "Unable to write " + path + ": " + reason;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& path) {
    std::vector<std::string> removed;
    const std::string target = FollowLinks(path);
    const std::string prefix = target.substr(target.find_last_of('/') + 1) + kTemporaryInfix;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(target), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(), IsSuffixLetter))
            continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
            std::filesystem::remove(entry.path(), ignored))
            removed.push_back(name);
    }
    return removed;
}

bool WriteFilesAtomically(const std::vector<FileContents>& files, bool sync,
                          std::vector<std::string>& failed) {
    failed.clear();
    for (const FileContents& file : files) {
        if (WriteProtectionRefusal(file.path)) failed.push_back(file.path);
    }
    if (!failed.empty()) return false;
    for (const FileContents& file : files) RemoveStaleTemporaries(file.path);
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const FileContents& file : files) {
        staged.push_back(std::make_unique<StagedFile>(file.path));
        if (!staged.back()->Write(file.contents, sync)) failed.push_back(file.path);
    }
    for (size_t i = 0; i < files.size() && failed.empty(); ++i) {
        if (!staged[i]->Name()) failed.push_back(files[i].path);
    }
    if (!failed.empty()) return false;
    // The renames follow each other directly: the only moment a kill can part the files.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!staged[i]->Replace()) failed.push_back(files[i].path);
    }
    if (sync) {
        for (const std::unique_ptr<StagedFile>& file : staged) SyncFolder(file->folder());
    }
    return failed.empty();
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, bool sync) {
    std::vector<std::string> failed;
    return WriteFilesAtomically({{path, contents}}, sync, failed);
}

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A path as the journal of `folder` keeps it: the name alone inside the folder (so that the folder
// may move), the whole path elsewhere.
std::string JournalPath(const std::string& folder, const std::string& path) {
    return FolderOf(path) == folder ? BaseName(path) : path;
}

std::string PathFromJournal(const std::string& folder, const std::string& written) {
    return written.find('/') == std::string::npos ? folder + "/" + written : written;
}

void AppendField(std::string& out, const std::string& field) {
    out += std::to_string(field.size()) + ":" + field;
}

bool ReadField(std::string_view& in, std::string& field) {
    const size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    size_t length = 0;
    for (char c : in.substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    in.remove_prefix(colon + 1);
    if (in.size() < length) return false;
    field = std::string(in.substr(0, length));
    in.remove_prefix(length);
    return true;
}

constexpr std::string_view kJournalHeader = "Zembrix save 1\n";

// One file of a save in the journal: its written temporary, its target and the temporary's size.
struct JournalEntry {
    std::string temporary;
    std::string target;
    uint64_t size = 0;
};

// "Zembrix save 1", then per file a line "SIZE LEN:TEMPORARY LEN:TARGET" (the lengths let any byte
// stand in a name).
std::string JournalText(const std::string& folder, const std::vector<JournalEntry>& entries) {
    std::string text(kJournalHeader);
    for (const JournalEntry& entry : entries) {
        text += std::to_string(entry.size) + " ";
        AppendField(text, JournalPath(folder, entry.temporary));
        text += " ";
        AppendField(text, JournalPath(folder, entry.target));
        text += "\n";
    }
    return text;
}

std::optional<std::vector<JournalEntry>> ParseJournal(const std::string& folder, std::string_view text) {
    if (text.substr(0, kJournalHeader.size()) != kJournalHeader) return std::nullopt;
    text.remove_prefix(kJournalHeader.size());
    std::vector<JournalEntry> entries;
    while (!text.empty()) {
        JournalEntry entry;
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos || blank == 0 || blank > 19) return std::nullopt;
        for (char c : text.substr(0, blank)) {
            if (c < '0' || c > '9') return std::nullopt;
            entry.size = entry.size * 10 + static_cast<uint64_t>(c - '0');
        }
        text.remove_prefix(blank + 1);
        std::string temporary;
        std::string target;
        if (!ReadField(text, temporary) || text.substr(0, 1) != " ") return std::nullopt;
        text.remove_prefix(1);
        if (!ReadField(text, target) || text.substr(0, 1) != "\n") return std::nullopt;
        text.remove_prefix(1);
        entry.temporary = PathFromJournal(folder, temporary);
        entry.target = PathFromJournal(folder, target);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Saves and the load's clean-up of one folder take turns, also across processes (the window and a
// command run at the same time).
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    int fd_;
};

// The renames the journal of `folder` still asks for; the names put in place. A temporary whose size
// is not the one written belongs to no save of this journal and is only removed.
std::vector<std::string> FinishJournal(const std::string& folder, std::string& failure) {
    const std::string journalPath = folder + "/" + kSaveJournalFileName;
    std::string text;
    const ReadResult read = ReadFile(journalPath, text);
    std::vector<std::string> finished;
    if (read.status == ReadStatus::kMissing) return finished;
    if (!read.read()) {
        failure = UnableToReadMessage(journalPath, read.reason);
        return finished;
    }
    const std::optional<std::vector<JournalEntry>> entries = ParseJournal(folder, text);
    if (!entries) {
        // Written whole before any rename, so a damaged one was never a save's: nothing to finish.
        ::unlink(journalPath.c_str());
        return finished;
    }
    std::set<std::string> folders;
    for (const JournalEntry& entry : *entries) {
        struct stat info {};
        if (::lstat(entry.temporary.c_str(), &info) != 0) continue;  // renamed before the stop
        if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) != entry.size) {
            ::unlink(entry.temporary.c_str());
            continue;
        }
        if (::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
            failure = UnableToWriteMessage(entry.target, std::strerror(errno));
            return finished;  // the journal stays: the next load tries again
        }
        finished.push_back(BaseName(entry.target));
        folders.insert(FolderOf(entry.target));
    }
    for (const std::string& each : folders) SyncFolder(each);
    ::unlink(journalPath.c_str());
    return finished;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::optional<std::string> FinishInterruptedSaveLocked(const std::string& folder,
                                                       const std::vector<std::string>& paths) {
    std::string failure;
    const std::vector<std::string> finished = FinishJournal(folder, failure);
    std::vector<std::string> removed;
    // While a journal could not be finished its temporaries are what the next try needs.
    for (const std::string& path : paths) {
        if (!failure.empty()) break;
        for (std::string& name : RemoveStaleTemporaries(path)) removed.push_back(std::move(name));
    }
    for (std::string& name : RemoveStaleTemporaries(folder + "/" + kSaveJournalFileName))
        removed.push_back(std::move(name));
    if (finished.empty() && removed.empty() && failure.empty()) return std::nullopt;
    std::string text = "An interrupted save";
    if (!finished.empty()) text += " was finished (" + JoinNames(finished) + " put in place)";
    if (!finished.empty() && !removed.empty()) text += ";";
    if (!removed.empty()) text += " left files that were removed (" + JoinNames(removed) + ")";
    if (!failure.empty())
        text += (finished.empty() && removed.empty() ? " could not be finished: " : "; ") + failure;
    return text;
}

}  // namespace

std::optional<std::string> FinishInterruptedSave(const std::string& folder,
                                                 const std::vector<std::string>& paths) {
    FolderLock lock(folder);
    if (!lock.held()) return std::nullopt;  // no folder: nothing was saved there
    return FinishInterruptedSaveLocked(folder, paths);
}

bool SaveFilesTogether(const std::string& folder, const std::vector<FileContents>& files, bool sync,
                       std::vector<std::string>& failed) {
    failed.clear();
    for (const FileContents& file : files) {
        struct stat info {};
        const bool notAFile = ::stat(FollowLinks(file.path).c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        if (notAFile || WriteProtectionRefusal(file.path)) failed.push_back(file.path);
    }
    if (!failed.empty()) return false;
    FolderLock lock(folder);
    if (!lock.held()) {
        for (const FileContents& file : files) failed.push_back(file.path);
        return false;
    }
    // A save another process could not finish goes first, so that none of its files is left apart.
    std::vector<std::string> paths;
    for (const FileContents& file : files) paths.push_back(file.path);
    FinishInterruptedSaveLocked(folder, paths);

    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const FileContents& file : files) {
        staged.push_back(std::make_unique<StagedFile>(file.path));
        if (!staged.back()->Write(file.contents, sync)) failed.push_back(file.path);
    }
    for (size_t i = 0; i < files.size() && failed.empty(); ++i) {
        if (!staged[i]->Name()) failed.push_back(files[i].path);
    }
    if (!failed.empty()) return false;
    // The journal names every written file: once it is in place the save is as good as done, and a
    // load finishes whatever renames a stop left undone. Before that a load removes the temporaries.
    std::vector<JournalEntry> entries;
    for (size_t i = 0; i < files.size(); ++i)
        entries.push_back({staged[i]->temporary(), staged[i]->target(), files[i].contents.size()});
    const std::string journalPath = folder + "/" + kSaveJournalFileName;
    StagedFile journal(journalPath);
    if (!journal.Write(JournalText(folder, entries), sync) || !journal.Name() || !journal.Replace()) {
        for (const FileContents& file : files) failed.push_back(file.path);
        return false;
    }
    if (sync) SyncFolder(folder);
    // A rename that fails here (the checks above make that all but impossible) cannot be undone: the
    // others still go in place, so that at most that one file is old.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!staged[i]->Replace()) failed.push_back(files[i].path);
    }
    if (sync) {
        std::set<std::string> folders;
        for (const std::unique_ptr<StagedFile>& file : staged) folders.insert(file->folder());
        for (const std::string& each : folders) SyncFolder(each);
    }
    ::unlink(journalPath.c_str());
    return failed.empty();
}

ReadResult ReadFile(const std::string& path, std::string& contents) {
    contents.clear();
    // Non-blocking, so that a named pipe or a device in the file's place is reported, not waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return {ReadStatus::kMissing, {}};
        return {ReadStatus::kFailed, std::strerror(errno)};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return {ReadStatus::kFailed, folder ? std::strerror(EISDIR) : "not a regular file"};
    }
    contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            contents.clear();
            return {ReadStatus::kFailed, std::strerror(error)};
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return {};
}

bool ReadWholeFile(const std::string& path, std::string& contents) { return ReadFile(path, contents).read(); }

std::string UnableToReadMessage(const std::string& path, const std::string& reason) {
    return "Unable to read " + path + ": " + reason;
}

}  // namespace zembrix::model
