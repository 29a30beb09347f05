#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "runtime/command_line.h"

namespace zembrix::app {

// The folder given with --dir ("." without it), or nothing after saying on `err` that there is no
// such folder: a mistyped name must not read as an empty database.
std::optional<std::string> DataFolder(const runtime::CommandLine& args, std::FILE* err);

}  // namespace zembrix::app
