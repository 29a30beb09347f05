#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/capture_state.h"
#include "capture/duration_stream_reader.h"
#include "capture/key_learning.h"
#include "cli_commands.h"
#include "cli_storage.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"
#include "model/settings.h"
#include "protocols/ir_protocol.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage =
    "usage: zembrix-cli learn --name NAME [--dir DIR] [--replace] DURATIONS_FILE [DURATIONS_FILE...]\n"
    "       (one file per press of the button, at most 3)\n";

// Feeds every duration of the file to the capture state as the capture thread would deliver its
// edges, the first (the time since an earlier edge) at least a press gap long so that each file is
// a press of its own; false (errno set) when the file cannot be read.
bool FeedDurations(const std::string& path, capture::CaptureState& state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    capture::DurationStreamReader reader(fd);
    capture::Duration duration = 0;
    bool first = true;
    for (;;) {
        capture::DurationStreamReader::Status status = reader.Next(duration);
        if (status == capture::DurationStreamReader::Status::kInterrupted) continue;
        if (status != capture::DurationStreamReader::Status::kDuration) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return status == capture::DurationStreamReader::Status::kEnd;
        }
        state.AppendEdge(first ? std::max(duration, capture::kPressGapUs) : duration);
        first = false;
    }
}

// What a script learning keys wants to know: the key, how many presses made it, its durations and
// the protocol they decode with.
void PrintLearned(std::FILE* out, const model::RemoteKey& key, int presses, bool relearned) {
    const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(key.samples);
    std::fprintf(out, "%s %s from %d %s: %zu durations, %s\n", key.name.c_str(),
                 relearned ? "re-learned" : "learned", presses, presses == 1 ? "press" : "presses",
                 key.samples.size(),
                 decoded ? protocols::FormatCode(decoded->code).c_str() : "no known protocol");
    std::string durations;
    for (uint32_t d : key.samples) durations += " " + std::to_string(d);
    std::fprintf(out, "   %s\n", durations.c_str());
}

}  // namespace

int LearnCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> files = args.Positionals({"--name", "--dir"});
    const std::optional<std::string> name = args.Value("--name");
    if (files.empty() || files.size() > static_cast<size_t>(capture::kPressesToLearn) || !name) {
        std::fputs(kUsage, err);
        return 2;
    }
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    const std::string& dir = *folder;
    const std::string remotePath = model::DataFilePath(dir, model::kRemoteDefinitionFileName);

    model::KeyDatabase db;
    db.workingDirectory = dir;
    model::RecordingMessageSink loadSink;
    // Learning into keys that could not be read would write the new key over all of them.
    if (model::LoadRemoteDefinitions(remotePath, db, loadSink) == model::ReadStatus::kFailed) {
        for (const std::string& text : loadSink.texts()) std::fprintf(out, "%s\n", text.c_str());
        std::fflush(out);
        return 1;
    }
    // The tolerance and the clean-up switch of the folder's settings, as the window would use them.
    model::ActiveValues active;
    model::Settings settings = model::DefaultSettings(active);
    std::string settingsText;
    if (model::ReadWholeFile(model::DataFilePath(dir, model::kSettingsFileName), settingsText))
        model::ParseSettings(settingsText, settings, active);
    const capture::PressLearningRules rules{active.activeCleanUpLearnedSignals.load(),
                                            active.activeTolerance.load()};

    capture::CaptureState state;
    capture::StartSampling(state);
    for (const std::string& file : files) {
        if (!FeedDurations(file, state)) {
            std::fprintf(err, "zembrix-cli: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            return 2;
        }
    }

    model::RecordingMessageSink sink;
    const capture::LearnedCode learned = capture::LearnedSoFar(state, rules);
    const bool differ = std::find(learned.outcomes.begin(), learned.outcomes.end(),
                                  capture::PressOutcome::kDiffers) != learned.outcomes.end();
    capture::AddKeyResult result;
    if (differ) {
        // A script cannot press again: nothing is learned from presses that disagree.
        sink.Notify(capture::kPressesDifferMessage);
    } else if (args.Has("--replace")) {
        const std::vector<std::string>& names = db.keyNames();
        const std::string wanted = capture::TrimBlanks(*name);
        const auto found = std::find(names.begin(), names.end(), wanted);
        if (found == names.end())
            sink.Notify("No key named \"" + wanted + "\" to re-learn");
        else
            result = capture::ReLearnKey(static_cast<int>(found - names.begin()), state, db, sink, rules);
    } else {
        result = capture::AddKey(*name, state, db, sink, rules);
    }
    const bool saved = result.added() && model::WriteRemoteDefinitions(remotePath, db, sink);
    for (const std::string& text : sink.texts()) std::fprintf(out, "%s\n", text.c_str());
    if (saved) PrintLearned(out, db.GetKey(result.keyIndex), learned.accepted, args.Has("--replace"));
    std::fflush(out);
    return sink.texts().empty() ? 0 : 1;
}

int RunLearn(const runtime::CommandLine& args) { return LearnCommand(args, stdout, stderr); }

}  // namespace zembrix::app
