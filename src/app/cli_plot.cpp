// zembrix-cli plot: a learned key's code and a recorded signal as a PNG, for bug reports. Built
// only with Qt, which draws it the way the Learn Key page does.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/duration_stream_reader.h"
#include "capture/recognizer.h"
#include "capture/signal_history.h"
#include "cli_commands.h"
#include "cli_storage.h"
#include "model/atomic_file.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/settings.h"
#include "ui/signal_view.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage =
    "usage: zembrix-cli plot KEY [--dir DIR] [--signal DURATIONS_FILE] [--size WxH] -o FILE.png\n";

int Fail(const std::string& line, int code = 2) {
    std::fprintf(stderr, "zembrix-cli: %s\n", line.c_str());
    return code;
}

bool ReadDurations(const std::string& path, std::vector<uint32_t>& durations) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    capture::DurationStreamReader reader(fd);
    capture::Duration duration = 0;
    capture::DurationStreamReader::Status status;
    while ((status = reader.Next(duration)) != capture::DurationStreamReader::Status::kEnd) {
        if (status == capture::DurationStreamReader::Status::kInterrupted) continue;
        if (status == capture::DurationStreamReader::Status::kError) break;
        durations.push_back(duration);
    }
    const bool read = status == capture::DurationStreamReader::Status::kEnd;
    ::close(fd);
    return read;
}

}  // namespace

int RunPlot(const runtime::CommandLine& args) {
    const std::vector<std::string> names = args.Positionals({"--dir", "-o", "--signal", "--size"});
    if (names.size() != 1 || !args.Value("-o")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int width = 900;
    int height = 300;
    if (args.Has("--size") &&
        (!args.Value("--size") || std::sscanf(args.Value("--size")->c_str(), "%dx%d", &width, &height) != 2 ||
         width < 40 || height < 40 || width > 20000 || height > 20000))
        return Fail("--size needs WIDTHxHEIGHT in pixels, 40 to 20000 each");
    const std::optional<std::string> folder = DataFolder(args, stderr);
    if (!folder) return 2;
    model::KeyDatabase db;
    db.workingDirectory = *folder;
    model::RecordingMessageSink sink;
    model::LoadKeyDatabase(*folder, db, sink);
    model::ActiveValues active;
    model::Settings settings = model::DefaultSettings(active);
    std::string text;
    if (model::ReadWholeFile(model::DataFilePath(*folder, model::kSettingsFileName), text))
        model::ParseSettings(text, settings, active);

    ui::SignalPicture picture;
    picture.tolerance = active.activeTolerance;
    int key = -1;
    for (int k = 0; k < db.keyCount() && key < 0; ++k)
        if (db.keyNames()[static_cast<size_t>(k)] == names[0]) key = k;
    if (key < 0) return Fail("no key named " + names[0] + " in " + *folder, 1);
    picture.keyName = QString::fromStdString(names[0]);
    picture.samples = db.GetKey(key).samples;
    if (args.Has("--signal")) {
        std::vector<uint32_t> durations;
        if (!args.Value("--signal")) return Fail("--signal needs a file of durations");
        if (!ReadDurations(*args.Value("--signal"), durations))
            return Fail("cannot read " + *args.Value("--signal") + ": " +
                        std::strerror(errno ? errno : EINVAL));
        uint32_t longest = 0;
        for (uint32_t sample : picture.samples) longest = std::max(longest, sample);
        const uint32_t silence =
            std::max<uint32_t>(capture::Recognizer::kSilenceFloorUs,
                               static_cast<uint32_t>(longest * (100.0 + picture.tolerance) / 100.0) + 1);
        picture.received = capture::LastSignal(durations, silence);
    }

    // Text needs a Qt application; no display is needed to draw into an image.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "zembrix-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QImage image = ui::RenderSignal(picture, QSize(width, height));
    if (!image.save(QString::fromStdString(*args.Value("-o")), "PNG"))
        return Fail("cannot write " + *args.Value("-o"), 1);
    return 0;
}

}  // namespace zembrix::app
