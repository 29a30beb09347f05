#include "model/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

void RemoveStaleTemporaries(const std::string& path) {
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
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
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
