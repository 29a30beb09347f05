#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zembrix::platform {

// Why a program or document could not be opened, in the terms the user is told.
enum class LaunchFailure {
    kNone,           // started or handed to the opener
    kFileMissing,    // the folder exists, the file does not (also the empty path)
    kFolderMissing,  // a folder of the path is missing
    kAccessDenied,
    kBadFormat,  // marked executable but not a program the system can run
    kOutOfMemory,
    kOutOfResources,  // process or file limits
    kSharingViolation,
    kNoApplication,       // the opener has no program for the file's type
    kInterpreterMissing,  // a script's interpreter (or a program's loader) is not installed
    kSchemeRefused,       // a link of a kind that is not handed to the desktop (not http, https, mailto)
    kOther,               // anything else; not reported
};

// Opens a program or a document, never through a shell and never interpreting the path.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    virtual LaunchFailure OpenPath(const std::string& path) = 0;
};

// An existing regular file with execute permission is started directly (its own session, our
// current directory, no arguments); any other existing path goes to the desktop opener
// (`opener` with the path as its one argument). What does not exist may still be what a user types:
// a bare program name is looked up in PATH and started, a web or mail link ("https://…", "mailto:…")
// goes to the opener; a link of any other scheme (javascript:, data:, file:, ssh:, smb:) is refused,
// since the opener would run whatever handles it with the link's text as its argument. The started program is
// not waited for; the opener is, briefly, to learn whether it found a program for the file.
class DesktopLauncher : public ProcessLauncher {
  public:
    explicit DesktopLauncher(std::string opener = "xdg-open", int openerWaitMs = 2000)
        : opener_(std::move(opener)), openerWaitMs_(openerWaitMs) {}

    LaunchFailure OpenPath(const std::string& path) override;

    // Started programs (and the opener) write their output to /dev/null instead of ours.
    void DiscardChildOutput() { discardOutput_ = true; }

  private:
    LaunchFailure StartProgram(const std::string& path, const std::vector<std::string>& arguments = {});
    // A program typed with its arguments (`mpv --fs ~/film.mkv`): the first word is found on PATH
    // unless it is a path, and gets the others as its arguments, never through a shell.
    LaunchFailure StartCommand(const std::vector<std::string>& words);
    LaunchFailure OpenWithOpener(const std::string& path);

    bool discardOutput_ = false;
    std::string opener_;
    int openerWaitMs_;
};

// A text that is no existing path split into a program and its arguments as a shell would ("~" is
// $HOME); nullopt when it does not split or splits into nothing but itself.
std::optional<std::vector<std::string>> CommandWords(const std::string& text);
// Whether `text` begins with a URL scheme and a colon.
bool LooksLikeUrl(const std::string& text);
// Whether a link of `text`'s scheme may go to the desktop opener: http, https and mailto, any case.
bool IsOpenableUrl(const std::string& text);
// The first executable regular file called `name` in the folders of PATH; empty when there is none
// or when `name` is a path.
std::string FindOnPath(const std::string& name);

}  // namespace zembrix::platform
