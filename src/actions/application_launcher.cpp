#include "actions/application_launcher.h"

namespace zembrix::actions {

using platform::LaunchFailure;

std::optional<std::string> LaunchFailureReason(LaunchFailure failure) {
    switch (failure) {
        case LaunchFailure::kOutOfResources:
            return " Operating system is out of memory or resources!";
        case LaunchFailure::kFileMissing:
            return " file not found.";
        case LaunchFailure::kFolderMissing:
            return " path not found.";
        case LaunchFailure::kAccessDenied:
            return " Operating system denied access to this file!";
        case LaunchFailure::kOutOfMemory:
            return " Not enough memory to complete the operation! ";
        case LaunchFailure::kBadFormat:
            return " file has bad format.";
        case LaunchFailure::kSharingViolation:
            return " sharing violation occurred.";
        case LaunchFailure::kNoApplication:
            return " no application associated with this file extension.";
        case LaunchFailure::kInterpreterMissing:
            return " interpreter not found.";
        case LaunchFailure::kSchemeRefused:
            return " is not opened: only http, https and mailto links are handed to the desktop.";
        case LaunchFailure::kNone:
        case LaunchFailure::kOther:
            break;
    }
    return std::nullopt;
}

void LaunchApplicationPath(const std::string& path, platform::ProcessLauncher& launcher,
                           model::MessageSink& messages) {
    const LaunchFailure failure = launcher.OpenPath(path);
    // A link has no file extension: say what is missing for it.
    std::optional<std::string> reason =
        failure == LaunchFailure::kNoApplication && platform::LooksLikeUrl(path)
            ? std::optional<std::string>(kNoApplicationForLinkReason)
            : LaunchFailureReason(failure);
    if (reason) messages.NotifyError("\"" + path + "\"" + *reason);
}

}  // namespace zembrix::actions
