#pragma once

#include <optional>
#include <string>

namespace zembrix::runtime {

// Where the durations come from: the serial port or receiver of the settings, a device given on
// the command line (it overrides the settings' receiver for the run), or a recorded capture (file
// or named pipe) replayed in place of a receiver.
struct InputChoice {
    std::optional<std::string> device;
    std::optional<std::string> replay;
    bool replayRealtime = false;
    // A named pipe stays a live source for the whole run, whoever writes into it next (the window);
    // otherwise the replay ends when its writer closes it (the runner).
    bool reopenReplayPipe = false;
};

// A relative input path made absolute against the current directory (before --dir changes it).
std::optional<std::string> AbsoluteInputPath(const std::optional<std::string>& path);

}  // namespace zembrix::runtime
