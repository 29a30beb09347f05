#pragma once

#include <optional>
#include <string>

#include "model/message_sink.h"
#include "platform/process_launcher.h"

namespace zembrix::actions {

// The reason text told for a failure (each begins with a blank); nullopt for failures not reported.
std::optional<std::string> LaunchFailureReason(platform::LaunchFailure failure);

// The reason told when no application opens a link (LaunchFailure::kNoApplication for a URL).
constexpr const char* kNoApplicationForLinkReason =
    " is not opened: there is no application on this desktop for this kind of link.";

// Opens the program or document; a failure is shown as the quoted path followed by its reason,
// with the error icon.
void LaunchApplicationPath(const std::string& path, platform::ProcessLauncher& launcher,
                           model::MessageSink& messages);

}  // namespace zembrix::actions
