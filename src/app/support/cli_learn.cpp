#include <fcntl.h>
#include <unistd.h>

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

namespace zembrix::app {
namespace {

constexpr const char* kUsage = "usage: zembrix-cli learn --name NAME [--dir DIR] DURATIONS_FILE\n";

// Feeds every duration of the file to the capture state as the capture thread would deliver its
// edges; false (errno set) when the file cannot be read.
bool FeedDurations(const std::string& path, capture::CaptureState& state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    capture::DurationStreamReader reader(fd);
    capture::Duration duration = 0;
    for (;;) {
        capture::DurationStreamReader::Status status = reader.Next(duration);
        if (status == capture::DurationStreamReader::Status::kInterrupted) continue;
        if (status != capture::DurationStreamReader::Status::kDuration) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return status == capture::DurationStreamReader::Status::kEnd;
        }
        state.AppendEdge(duration);
    }
}

}  // namespace

int LearnCommand(const CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> files = args.Positionals({"--name", "--dir"});
    const std::optional<std::string> name = args.Value("--name");
    if (files.size() != 1 || !name) {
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

    capture::CaptureState state;
    capture::StartSampling(state);
    if (!FeedDurations(files[0], state)) {
        std::fprintf(err, "zembrix-cli: cannot read %s: %s\n", files[0].c_str(), std::strerror(errno));
        return 2;
    }

    model::RecordingMessageSink sink;
    capture::AddKeyResult result = capture::AddKey(*name, state, db, sink);
    if (result.added()) model::WriteRemoteDefinitions(remotePath, db, sink);
    for (const std::string& text : sink.texts()) std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
    return sink.texts().empty() ? 0 : 1;
}

int RunLearn(const CommandLine& args) { return LearnCommand(args, stdout, stderr); }

}  // namespace zembrix::app
