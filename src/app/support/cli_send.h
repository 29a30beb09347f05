#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/ir_transmitter.h"
#include "runtime/command_line.h"

namespace zembrix::app {

// Opens the transmitter at a path; null with the reason in `error`.
using TransmitterOpener =
    std::function<std::unique_ptr<platform::IrTransmitter>(const std::string& path, std::string& error)>;

constexpr const char* kDefaultTransmitter = "/dev/lirc0";
// The pause between two sends of --repeat, as long as a remote's between two frames.
constexpr int kRepeatPauseMs = 40;
constexpr int kMaxRepeat = 100;

// send KEY [--dir DIR] [--device PATH] [--repeat N]: sends KEY's durations N times (1 without
// --repeat) at its carrier (from its import, else 38 kHz). 0 sent, 1 not sent, 2 bad arguments.
int SendCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err,
                const TransmitterOpener& open);

}  // namespace zembrix::app
