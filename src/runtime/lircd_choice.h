#pragma once

#include <optional>
#include <string>

#include "actions/lircd_server.h"
#include "model/settings.h"
#include "runtime/command_line.h"

namespace zembrix::runtime {

// Whether and where button presses are served to LIRC programs: --lircd-socket PATH (or the
// setting's LIRCD_SOCKET line) for the Unix socket, --lircd-listen [ADDR:]PORT for TCP as well (the
// default socket path then unless one is given), the remote name and release events from the
// settings.
struct LircdChoice {
    std::optional<actions::LircdOptions> options;  // nothing: not served
    std::string error;                             // a malformed option
};

LircdChoice ChooseLircd(const CommandLine& args, const model::Settings& settings, const char* runtimeDir);

// Starts `server` as chosen, saying on stderr where it serves (and that TCP has no
// authentication); the reason when it cannot (empty when served or not asked for). A socket in the
// shared fallback folder (/tmp/lirc-UID) is only made there when CheckFallbackFolder allows.
std::string StartLircd(actions::LircdServer& server, const LircdChoice& choice);

// The LIRC socket's folder in /tmp, where anyone may have made it first: made private (0700)
// when missing; used only when it is a real folder (not a symbolic link), ours, and nobody
// else may write to it, as ssh-agent and tmux check theirs. Empty when fit, else why not.
std::string CheckFallbackFolder(const std::string& folder);

}  // namespace zembrix::runtime
