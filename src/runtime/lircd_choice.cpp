#include "runtime/lircd_choice.h"

#include <cstdio>

namespace zembrix::runtime {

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
