#include "runtime/lircd_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zembrix::runtime {
namespace {

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Whether `folder` is the fallback folder of DefaultSocketPath, whoever chose the path.
bool IsFallbackFolder(const std::string& folder) {
    return folder == FolderOf(actions::lircd::DefaultSocketPath(nullptr));
}

std::string Unfit(const std::string& folder, const std::string& why) {
    return "the LIRC socket folder " + folder + " " + why +
           ", so it is not used (set XDG_RUNTIME_DIR or give --lircd-socket PATH)";
}

}  // namespace

std::string CheckFallbackFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create the folder " + folder + ": " + std::strerror(errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return "cannot read the folder " + folder + ": " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return Unfit(folder, "is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return Unfit(folder, "is not a folder");
    if (info.st_uid != ::getuid())
        return Unfit(folder, "belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Unfit(folder, "can be written by other users");
    return {};
}

LircdChoice ChooseLircd(const CommandLine& args, const model::Settings& settings, const char* runtimeDir) {
    LircdChoice choice;
    if (args.MissingValue("--lircd-socket")) {
        choice.error = "--lircd-socket needs a path";
        return choice;
    }
    if (args.MissingValue("--lircd-listen")) {
        choice.error = "--lircd-listen needs [ADDRESS:]PORT";
        return choice;
    }
    const std::optional<std::string> socket = args.Value("--lircd-socket");
    const std::optional<std::string> listen = args.Value("--lircd-listen");
    if (!socket && !listen && settings.lircdSocket.empty()) return choice;
    actions::LircdOptions options;
    options.socketPath = socket.value_or(
        settings.lircdSocket.empty() ? actions::lircd::DefaultSocketPath(runtimeDir) : settings.lircdSocket);
    if (listen) {
        options.tcp = actions::lircd::ParseListenAddress(*listen);
        if (!options.tcp) {
            choice.error = "--lircd-listen takes [ADDRESS:]PORT, not " + *listen;
            return choice;
        }
    }
    if (!settings.lircdRemoteName.empty()) options.remoteName = settings.lircdRemoteName;
    options.releaseEvents = settings.lircdReleaseEvents;
    choice.options = std::move(options);
    return choice;
}

std::string StartLircd(actions::LircdServer& server, const LircdChoice& choice) {
    if (!choice.options) return {};
    if (const std::string folder = FolderOf(choice.options->socketPath); IsFallbackFolder(folder)) {
        if (std::string error = CheckFallbackFolder(folder); !error.empty()) return error;
    }
    if (std::string error = server.Start(*choice.options); !error.empty()) return error;
    std::fprintf(stderr, "zembrix: serving button presses to LIRC programs on %s\n",
                 choice.options->socketPath.c_str());
    if (const auto& tcp = choice.options->tcp)
        std::fprintf(stderr,
                     "zembrix: and on TCP %s:%s, which has no authentication: whoever reaches it reads every "
                     "press and can send commands\n",
                     tcp->host.c_str(), tcp->port.c_str());
    return {};
}

}  // namespace zembrix::runtime
