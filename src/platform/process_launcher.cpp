/*
 * Starts what a user typed or picked: a program, a command line, a file or a URL. OpenPath decides
 * by stat. An existing executable regular file is started, any other existing path goes to the
 * opener, and a missing path is tried as a URL, then as a name on PATH, then as a command split
 * into words. Each child runs in its own session with our descriptors closed and is reaped by a
 * detached thread. Failures come back as LaunchFailure values mapped from errno or from the
 * opener's exit status.
 */
#include "platform/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/command_words.h"

// The current environment, handed unchanged to every spawned program.
extern char** environ;

namespace zembrix::platform {
namespace {

// xdg-open's exit codes: 2 the file does not exist, 3 no program for it, 4 the program failed.
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoTool = 3;
constexpr int kOpenerActionFailed = 4;

// Maps an errno value from stat or posix_spawn to a LaunchFailure; any value not listed maps to
// kOther.
LaunchFailure FailureOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return LaunchFailure::kFileMissing;
        case ENOTDIR:
            return LaunchFailure::kFolderMissing;
        case EACCES:
        case EPERM:
            return LaunchFailure::kAccessDenied;
        case ENOEXEC:
        case ELIBBAD:
        case EISDIR:
            return LaunchFailure::kBadFormat;
        case ENOMEM:
            return LaunchFailure::kOutOfMemory;
        case EAGAIN:
        case EMFILE:
        case ENFILE:
        case E2BIG:
            return LaunchFailure::kOutOfResources;
        case ETXTBSY:
            return LaunchFailure::kSharingViolation;
        default:
            return LaunchFailure::kOther;
    }
}

// Returns everything before the last slash: "a/b/c" gives "a/b", "/c" gives "/" and "c" gives ".".
std::string ParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Missing: tell a missing file in an existing folder from a missing folder.
LaunchFailure MissingPathFailure(const std::string& path) {
    // For example, "/usr/bin/nothere" with /usr/bin a folder is kFileMissing; a parent that is
    // missing or not a folder gives kFolderMissing.
    struct stat folder;
    if (stat(ParentFolder(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
        return LaunchFailure::kFileMissing;
    return LaunchFailure::kFolderMissing;
}

// The started program must not stay a zombie: a detached thread collects it whenever it ends.
void ReapLater(pid_t child) {
    // Starts one thread per child, which blocks in waitpid until the child ends; an EINTR just
    // waits again.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Spawns argv[0] (searched in PATH when `searchPath`) in a session of its own, with default signal
// handling, no blocked signals and none of our descriptors beyond the standard three.
int Spawn(const char* program, char* const argv[], bool searchPath, bool discardOutput, pid_t& child) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    // The child gets an empty signal mask and every signal back at its default action, whatever
    // this process blocks or ignores.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes every descriptor from 3 up in the child (a glibc extension).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (discardOutput) {
        // Standard output goes to /dev/null, and standard error is duplicated from it, so both are
        // discarded.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    // Returns an error number rather than setting errno; 0 means the child started.
    int error = searchPath ? posix_spawnp(&child, program, &actions, &attributes, argv, environ)
                           : posix_spawn(&child, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

LaunchFailure OpenerResult(pid_t child, int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Polls with a growing pause of 1, 2, 4, ..., 32, then 50 ms between checks until the
    // deadline.
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (!WIFEXITED(status)) return LaunchFailure::kOther;
            switch (WEXITSTATUS(status)) {
                case 0:
                    return LaunchFailure::kNone;
                case kOpenerFileMissing:
                    return LaunchFailure::kFileMissing;
                case kOpenerNoTool:
                case kOpenerActionFailed:
                    return LaunchFailure::kNoApplication;
                default:
                    return LaunchFailure::kOther;
            }
        }
        if (done < 0 && errno != EINTR) return LaunchFailure::kOther;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still busy: it found a program and is running it in the foreground.
            ReapLater(child);
            return LaunchFailure::kNone;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

LaunchFailure DesktopLauncher::OpenPath(const std::string& path) {
    // An empty path is reported as missing before any system call.
    if (path.empty()) return LaunchFailure::kFileMissing;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        // Errors other than ENOENT map directly; for example, ENOTDIR gives kFolderMissing and
        // EACCES gives kAccessDenied.
        if (error != ENOENT) return FailureOfErrno(error);
        // A missing path is tried in this order: as a URL (only http, https and mailto are opened,
        // other schemes are refused), then as a program name on PATH ("player"), then as a command
        // line ("player --full a.mkv").
        if (LooksLikeUrl(path))
            return IsOpenableUrl(path) ? OpenWithOpener(path) : LaunchFailure::kSchemeRefused;
        if (std::string program = FindOnPath(path); !program.empty()) return StartProgram(program);
        if (std::optional<std::vector<std::string>> words = CommandWords(path)) return StartCommand(*words);
        return MissingPathFailure(path);
    }
    // A regular file that access() says we may execute is run directly; folders, documents and
    // non-executable files go to the opener.
    if (S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0) return StartProgram(path);
    return OpenWithOpener(path);
}

LaunchFailure DesktopLauncher::StartProgram(const std::string& path,
                                            const std::vector<std::string>& arguments) {
    // A script is handed to its interpreter by name: "-x.sh" would read as an option there.
    const std::string program = path[0] == '-' ? "./" + path : path;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = Spawn(program.c_str(), argv.data(), false, discardOutput_, child);
    // The file is there, so "no such file" is about the interpreter its first line names (or the
    // loader of a program built for another system).
    if (error == ENOENT) return LaunchFailure::kInterpreterMissing;
    if (error != 0) return FailureOfErrno(error);
    // The child started; it is reaped in the background and not waited for here.
    ReapLater(child);
    return LaunchFailure::kNone;
}

LaunchFailure DesktopLauncher::StartCommand(const std::vector<std::string>& words) {
    // `words` is never empty, because CommandWords returns nullopt for an empty list.
    const std::string& name = words.front();
    // A bare name is searched on PATH; a name with a slash, such as "./run" or a home path after
    // tilde expansion, is used as given.
    std::string program = name.find('/') == std::string::npos ? FindOnPath(name) : name;
    if (program.empty()) return LaunchFailure::kFileMissing;
    struct stat info;
    if (stat(program.c_str(), &info) != 0)
        return errno == ENOENT ? MissingPathFailure(program) : FailureOfErrno(errno);
    if (!S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0) return LaunchFailure::kAccessDenied;
    // A folder or a file we may not execute gives kAccessDenied. The remaining words become
    // arguments: ["player", "-f", "a b.mkv"] runs player with two arguments.
    return StartProgram(program, std::vector<std::string>(words.begin() + 1, words.end()));
}

LaunchFailure DesktopLauncher::OpenWithOpener(const std::string& path) {
    // A path beginning with '-' would read as an option to the opener.
    std::string argument = path[0] == '-' ? "./" + path : path;
    char* argv[] = {const_cast<char*>(opener_.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t child = 0;
    // The opener is searched on PATH, whereas StartProgram runs its path as given.
    int error = Spawn(opener_.c_str(), argv, true, discardOutput_, child);
    if (error == ENOENT) return LaunchFailure::kNoApplication;  // no opener on this desktop
    if (error != 0) return FailureOfErrno(error);
    return OpenerResult(child, openerWaitMs_);
}

std::optional<std::vector<std::string>> CommandWords(const std::string& text) {
    // An unset HOME gives an empty home for tilde expansion.
    const char* home = std::getenv("HOME");
    std::optional<std::vector<std::string>> words = SplitCommandWords(text, home != nullptr ? home : "");
    // The same single word again is the path already found missing.
    if (!words || words->empty() || (words->size() == 1 && words->front() == text)) return std::nullopt;
    // Example: "'my player'" gives ["my player"], which differs from the text, so it is returned;
    // "player" alone gives ["player"], so the result is nullopt.
    return words;
}

bool LooksLikeUrl(const std::string& text) {
    // A scheme of two or more characters, so that "C:/Tools/player" stays a path.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool IsOpenableUrl(const std::string& text) {
    if (!LooksLikeUrl(text)) return false;
    std::string scheme = text.substr(0, text.find(':'));
    // The scheme is compared lower-cased, so "HTTPS:" is accepted; every other scheme, file:
    // included, is refused.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string FindOnPath(const std::string& name) {
    // Names with a slash are never searched, because the caller uses them as paths.
    if (name.find('/') != std::string::npos) return {};
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // An empty entry, including one from a leading or trailing colon, means the current folder:
    // "/bin:" tries /bin, then ".", and an empty PATH tries only ".".
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info;
        // The first regular file we may execute wins, and later folders are not searched.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace zembrix::platform
