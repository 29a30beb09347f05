#include <cstdio>

#include "capture/debug_log.h"
#include "cli_commands.h"
#include "cli_storage.h"
#include "json_text.h"
#include "model/active_values.h"
#include "model/key_database_file.h"
#include "model/settings.h"

namespace zembrix::app {
namespace {

Json RecordJson(const model::Settings& s) {
    return Json{
        {"portName", s.portName},
        {"signalLine", s.signalLine},
        {"errorTolerance", s.errorTolerance},
        {"repeatDelayMs", s.repeatDelayMs},
        {"parallelPortAddressText", JsonString(s.parallelPortAddressText)},
        {"allowSystemKeys", s.allowSystemKeys},
        {"minimizeToTray", s.minimizeToTray},
        {"parallelPortAccessEnabled", s.parallelPortAccessEnabled},
        {"titleClassEditingEnabled", s.titleClassEditingEnabled},
        // The extra lines, as the settings hold them (empty: not set, the program's default).
        {"receiverDevice", JsonString(s.receiverDevice)},
        {"nextGroupHotKey", JsonString(s.nextGroupHotKey)},
        {"previousGroupHotKey", JsonString(s.previousGroupHotKey)},
        {"keySender", JsonString(s.keySender)},
        {"endOfCodeFraming", s.endOfCodeFraming},
        {"targetMissingSendsToFocus", s.targetMissingSendsToFocus},
        {"lircdSocket", JsonString(s.lircdSocket)},
        {"lircdRemoteName", JsonString(s.lircdRemoteName)},
        {"lircdReleaseEvents", s.lircdReleaseEvents},
        {"mqttAddress", JsonString(s.mqttAddress)},
        {"mqttNode", JsonString(s.mqttNode)},
        {"mqttPasswordFile", JsonString(s.mqttPasswordFile)},
        {"cleanUpLearnedSignals", s.cleanUpLearnedSignals},
    };
}

}  // namespace

int SettingsCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    const std::string& dir = *folder;
    const std::string path = model::DataFilePath(dir, model::kSettingsFileName);
    model::ActiveValues active;
    capture::DebugLog debugLog;
    model::CapturePort port;

    model::SettingsHooks hooks;
    // No port is opened here: the reader's hand-over only records the port and line.
    hooks.startCapture = [&](const model::CapturePort& chosen) { port = chosen; };
    hooks.activeCapture = [&] { return port; };
    hooks.debugMode = [&] { return debugLog.enabled(); };
    hooks.enableDebugMode = [&](const std::string& logPath) { return debugLog.Open(logPath); };

    model::RecordingMessageSink sink;
    model::Settings record = model::DefaultSettings(active);
    model::ReadSettings(path, record, active, sink, hooks);
    bool saveFailed = false;
    // Checked before the save: writing what was read in part would put defaults over the rest.
    const std::optional<std::string> refusal =
        args.Has("--save") ? model::SettingsOverwriteRefusal(path) : std::nullopt;
    if (refusal) {
        std::fprintf(err, "zembrix-cli: %s\n", refusal->c_str());
        saveFailed = true;
    } else if (args.Has("--save")) {
        model::SaveSettingsOutcome outcome = model::SaveSettings(path, record, active, sink, hooks);
        saveFailed = outcome == model::SaveSettingsOutcome::kInvalid ||
                     outcome == model::SaveSettingsOutcome::kRefused ||
                     outcome == model::SaveSettingsOutcome::kWriteFailed;
    }

    Json messages = Json::array();
    for (const std::string& text : sink.texts()) messages.push_back(JsonString(text));
    Json activeJson{
        {"activePortName", JsonString(port.activePortName)},
        {"activeSignalMask", port.activeSignalMask},
        {"activeTolerance", active.activeTolerance.load()},
        {"activeRepeatDelayMs", active.activeRepeatDelayMs.load()},
        {"activeParallelPortAddress", active.activeParallelPortAddress.load()},
        {"debugMode", debugLog.enabled()},
    };
    Json result{{"messages", messages}, {"record", RecordJson(record)}, {"active", activeJson}};
    std::fprintf(out, "%s\n", result.dump().c_str());
    std::fflush(out);
    debugLog.Close();
    return saveFailed ? 1 : 0;
}

int RunSettings(const runtime::CommandLine& args) { return SettingsCommand(args, stdout, stderr); }

}  // namespace zembrix::app
