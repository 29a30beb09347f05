#pragma once

#include <optional>
#include <string>

namespace zembrix::app {

// The headless runner built without Qt, installed beside the window program: a runner that stays
// up all day should not keep the Qt libraries mapped.
constexpr const char* kLightRunnerName = "zembrix-headless";
// `zembrix-cli plot`, the one command that draws with Qt, installed beside zembrix-cli.
constexpr const char* kPlotProgramName = "zembrix-plot";

// `name` in the folder of `executable`, when it is there and may be run.
std::optional<std::string> SiblingProgram(const std::string& executable, const std::string& name);

// Replaces this process by the light runner beside it, with the same arguments. Returns only when
// there is none or it cannot be started; the caller then runs the job itself.
void HandOverToLightRunner(char** argv);

}  // namespace zembrix::app
