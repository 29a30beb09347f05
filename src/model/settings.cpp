#include "model/settings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "model/atomic_file.h"

namespace zembrix::model {
namespace {

constexpr const char* kPortNames[] = {"COM1", "COM2", "COM3", "COM4"};
constexpr const char* kSignalNames[] = {"DCD", "DSR", "CTS"};
constexpr uint32_t kSignalMasks[] = {kSignalMaskDcd, kSignalMaskDsr, kSignalMaskCts};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Lines up to LF, a CR right before the LF dropped; a last line without LF still counts. A line
// equal to the end-of-file sentinel ends reading as the end of the file does.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::string_view Next() {
        if (position_ >= text_.size()) return kEndOfFileSentinel;
        size_t end = text_.find('\n', position_);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = text_.substr(position_);
            position_ = text_.size();
            return line;
        }
        line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

  private:
    std::string_view text_;
    size_t position_ = 0;
};

// Trims blanks, then drops every blank outside double quotes and every tab.
std::string CleanLine(std::string_view line) {
    size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    std::string cleaned;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == '\t' || (c == ' ' && !quoted)) continue;
        cleaned.push_back(c);
    }
    return cleaned;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The leading decimal integer, 0 when there is none; out-of-range values stop at the int32 limits.
int32_t LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int IndexOfNoCase(std::string_view value, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (EqualsNoCase(value, names[i])) return i;
    return -1;
}

// The lines after the first 28.
void ApplyExtraKey(std::string_view key, std::string_view value, Settings& settings) {
    if (EqualsNoCase(key, "RECEIVER")) {
        settings.receiverDevice = std::string(value);
    } else if (EqualsNoCase(key, "NEXT_GROUP_HOT_KEY")) {
        settings.nextGroupHotKey = std::string(value);
    } else if (EqualsNoCase(key, "PREVIOUS_GROUP_HOT_KEY")) {
        settings.previousGroupHotKey = std::string(value);
    } else if (EqualsNoCase(key, "KEY_SENDER")) {
        settings.keySender = std::string(value);
    } else if (EqualsNoCase(key, "END_OF_CODE_FRAMING")) {
        settings.endOfCodeFraming = EqualsNoCase(value, "YES");
    } else if (EqualsNoCase(key, "TARGET_MISSING_SENDS_TO_FOCUS")) {
        settings.targetMissingSendsToFocus = EqualsNoCase(value, "YES");
    } else if (EqualsNoCase(key, "LIRCD_SOCKET")) {
        settings.lircdSocket = std::string(value);
    } else if (EqualsNoCase(key, "LIRCD_REMOTE")) {
        settings.lircdRemoteName = std::string(value);
    } else if (EqualsNoCase(key, "LIRCD_RELEASE_EVENTS")) {
        settings.lircdReleaseEvents = EqualsNoCase(value, "YES");
    } else if (EqualsNoCase(key, "MQTT")) {
        settings.mqttAddress = std::string(value);
    } else if (EqualsNoCase(key, "MQTT_NODE")) {
        settings.mqttNode = std::string(value);
    } else if (EqualsNoCase(key, "MQTT_PASSWORD_FILE")) {
        settings.mqttPasswordFile = std::string(value);
    } else if (EqualsNoCase(key, "CLEAN_UP_LEARNED_SIGNALS")) {
        settings.cleanUpLearnedSignals = !EqualsNoCase(value, "NO");
    }
}

void ApplyKey(std::string_view key, std::string_view value, Settings& settings, ActiveValues& active,
              CapturePort& capture) {
    bool yes = EqualsNoCase(value, "YES");
    if (EqualsNoCase(key, "PORT")) {
        int port = IndexOfNoCase(value, kPortNames, 4);
        if (port < 0) return;
        settings.portName = port;
        capture.activePortName = kPortNames[port];
    } else if (EqualsNoCase(key, "SIGNAL")) {
        int line = IndexOfNoCase(value, kSignalNames, 3);
        if (line < 0) return;
        settings.signalLine = line;
        capture.activeSignalMask = kSignalMasks[line];
    } else if (EqualsNoCase(key, "ERROR_TOLERANCE")) {
        if (value.empty()) return;
        settings.errorTolerance = LeadingInteger(value);
        active.activeTolerance = settings.errorTolerance;
    } else if (EqualsNoCase(key, "REPEAT_DELAY")) {
        if (value.empty()) return;
        settings.repeatDelayMs = LeadingInteger(value);
        active.activeRepeatDelayMs = settings.repeatDelayMs;
    } else if (EqualsNoCase(key, "PARALLEL_PORT_ADDRESS")) {
        if (value.empty()) return;
        settings.parallelPortAddressText = std::string(value);
        active.activeParallelPortAddress = ParseHexAddress(value);
    } else if (EqualsNoCase(key, "ALLOW_TO_ENTER_SYSTEM_KEY")) {
        settings.allowSystemKeys = yes;
    } else if (EqualsNoCase(key, "MINIMIZE_TO_SYSTEM_TRAY")) {
        settings.minimizeToTray = yes;
    } else if (EqualsNoCase(key, "ENABLE_PARALLEL_PORT_ACCESS")) {
        settings.parallelPortAccessEnabled = yes ? 1 : 0;
    } else if (EqualsNoCase(key, "ENABLE_TITLE_CLASS_STRING_EDITING")) {
        settings.titleClassEditingEnabled = yes ? 1 : 0;
    } else {
        ApplyExtraKey(key, value, settings);
        if (EqualsNoCase(key, "END_OF_CODE_FRAMING"))
            active.activeEndOfCodeFraming = settings.endOfCodeFraming;
        if (EqualsNoCase(key, "TARGET_MISSING_SENDS_TO_FOCUS"))
            active.activeTargetMissingSendsToFocus = settings.targetMissingSendsToFocus;
        if (EqualsNoCase(key, "CLEAN_UP_LEARNED_SIGNALS"))
            active.activeCleanUpLearnedSignals = settings.cleanUpLearnedSignals;
    }
}

std::string HexAddressText(uint16_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(address));
    return text;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only the extra settings that are set, so a file of someone who never touched them stays at 28 lines.
std::string FormatExtraLines(const Settings& settings) {
    std::string text;
    auto line = [&text](const char* key, const std::string& value) {
        if (!value.empty()) text += std::string(key) + " = " + value + "\r\n";
    };
    line("RECEIVER", settings.receiverDevice);
    line("NEXT_GROUP_HOT_KEY", settings.nextGroupHotKey);
    line("PREVIOUS_GROUP_HOT_KEY", settings.previousGroupHotKey);
    line("KEY_SENDER", settings.keySender);
    line("END_OF_CODE_FRAMING", settings.endOfCodeFraming ? "YES" : "");
    line("TARGET_MISSING_SENDS_TO_FOCUS", settings.targetMissingSendsToFocus ? "YES" : "");
    line("LIRCD_SOCKET", settings.lircdSocket);
    line("LIRCD_REMOTE", settings.lircdRemoteName);
    line("LIRCD_RELEASE_EVENTS", settings.lircdReleaseEvents ? "YES" : "");
    line("MQTT", settings.mqttAddress);
    line("MQTT_NODE", settings.mqttNode);
    line("MQTT_PASSWORD_FILE", settings.mqttPasswordFile);
    line("CLEAN_UP_LEARNED_SIGNALS", settings.cleanUpLearnedSignals ? "" : "NO");
    return text;
}

}  // namespace

Settings DefaultSettings(const ActiveValues& active) {
    Settings settings;
    settings.errorTolerance = active.activeTolerance;
    settings.parallelPortAddressText = HexAddressText(active.activeParallelPortAddress);
    return settings;
}

void TakeValuesInForce(Settings& settings, const ActiveValues& active, const CapturePort& inForce) {
    if (settings.portName == Settings::kNoChoice)
        settings.portName = IndexOfNoCase(inForce.activePortName, kPortNames, 4);
    if (settings.signalLine == Settings::kNoChoice) {
        const uint32_t* mask =
            std::find(std::begin(kSignalMasks), std::end(kSignalMasks), inForce.activeSignalMask);
        if (mask != std::end(kSignalMasks))
            settings.signalLine = static_cast<int32_t>(mask - std::begin(kSignalMasks));
    }
    settings.errorTolerance = active.activeTolerance;
    settings.repeatDelayMs = active.activeRepeatDelayMs;
}

std::string PortNameText(int32_t portIndex) {
    return portIndex >= 0 && portIndex < 4 ? kPortNames[portIndex] : "";
}

uint32_t SignalLineMask(int32_t signalLine) {
    return signalLine >= 0 && signalLine < 3 ? kSignalMasks[signalLine] : 0;
}

uint16_t ParseHexAddress(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<uint16_t>(value & 0xFFFF);
}

SettingsParseResult ParseSettings(std::string_view text, Settings& settings, ActiveValues& active) {
    SettingsParseResult result;
    LineReader reader(text);
    bool inSection = false;
    bool versionSeen = false;
    for (int lineNumber = 1;; ++lineNumber) {
        std::string_view line = reader.Next();
        if (EqualsNoCase(line, kEndOfFileSentinel)) break;
        if (!inSection) {
            inSection = EqualsNoCase(line, "[startup]");
            continue;
        }
        std::string cleaned = CleanLine(line);
        if (cleaned.empty()) continue;
        size_t equals = cleaned.find('=');
        if (equals == std::string::npos) {
            result.errorLine = lineNumber;
            break;
        }
        std::string_view key = std::string_view(cleaned).substr(0, equals);
        std::string_view value = std::string_view(cleaned).substr(equals + 1);
        if (EqualsNoCase(key, "VERSION") && EqualsNoCase(value, "1.0")) versionSeen = true;
        if (versionSeen) ApplyKey(key, value, settings, active, result.capture);
    }
    result.versionFound = versionSeen;
    result.capture.receiverDevice = settings.receiverDevice;
    return result;
}

void ReadSettings(const std::string& path, Settings& settings, ActiveValues& active, MessageSink& sink,
                  const SettingsHooks& hooks) {
    CapturePort capture;
    std::string text;
    const ReadResult read = ReadFile(path, text);
    settings.readFailure = read.status == ReadStatus::kFailed ? read.reason : std::string();
    if (!settings.readFailure.empty()) sink.Notify(UnableToReadMessage(path, read.reason));
    if (read.read()) {
        SettingsParseResult result = ParseSettings(text, settings, active);
        capture = result.capture;
        if (result.errorLine != 0) {
            char message[64];
            std::snprintf(message, sizeof message, kSettingsLineErrorFormat, result.errorLine);
            sink.Notify(message);
        }
    }
    if (hooks.startCapture) hooks.startCapture(capture);
}

std::optional<std::string> SettingsOverwriteRefusal(const std::string& path) {
    std::string text;
    const ReadResult read = ReadFile(path, text);
    if (read.status == ReadStatus::kMissing) return std::nullopt;
    if (read.status == ReadStatus::kFailed) return UnableToReadMessage(path, read.reason);
    if (text.empty()) return std::nullopt;
    Settings scratch;
    ActiveValues scratchActive;
    const SettingsParseResult result = ParseSettings(text, scratch, scratchActive);
    if (result.errorLine != 0) {
        char message[64];
        std::snprintf(message, sizeof message, kSettingsLineErrorFormat, result.errorLine);
        return "Not saved: " + std::string(message) +
               ", and saving would replace every line after it with a default";
    }
    if (!result.versionFound)
        return "Not saved: " + path + " has no VERSION=1.0 line, so none of its settings were read";
    return std::nullopt;
}

std::string FormatSettings(const Settings& settings, const ActiveValues& active) {
    auto yesNo = [](bool on) { return on ? "YES " : "NO "; };
    std::string signal =
        settings.signalLine >= 0 && settings.signalLine < 3 ? kSignalNames[settings.signalLine] : "";
    const std::vector<std::string> lines = {
        "##########################################",
        "####                                     #",
        "#### Configuration File For 'Zembrix'   #",
        "####                                     #",
        "##########################################",
        "",
        "[STARTUP]",
        "",
        "VERSION = 1.0",
        "",
        "PORT = " + PortNameText(settings.portName),
        "",
        "SIGNAL = " + signal,
        "",
        "ERROR_TOLERANCE  = " + std::to_string(active.activeTolerance.load()),
        "",
        "PARALLEL_PORT_ADDRESS   = " + settings.parallelPortAddressText,
        "",
        "REPEAT_DELAY   = " + std::to_string(active.activeRepeatDelayMs.load()),
        "",
        std::string("ALLOW_TO_ENTER_SYSTEM_KEY = ") + yesNo(settings.allowSystemKeys),
        "",
        std::string("MINIMIZE_TO_SYSTEM_TRAY = ") + yesNo(settings.minimizeToTray),
        "",
        std::string("ENABLE_PARALLEL_PORT_ACCESS = ") + yesNo(settings.parallelPortAccessEnabled != 0),
        "",
        std::string("ENABLE_TITLE_CLASS_STRING_EDITING = ") + yesNo(settings.titleClassEditingEnabled != 0),
        "",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    text += FormatExtraLines(settings);
    return text;
}

SaveSettingsOutcome SaveSettings(const std::string& path, const Settings& settings, ActiveValues& active,
                                 MessageSink& sink, const SettingsHooks& hooks) {
    if (settings.errorTolerance < 0 || settings.errorTolerance > 100) {
        sink.Notify(kToleranceRangeMessage);
        return SaveSettingsOutcome::kInvalid;
    }
    // Defaults in place of a file that could not be read would replace every setting in it.
    std::optional<std::string> refusal;
    if (!settings.readFailure.empty())
        refusal = "Not saved: " + path + " could not be read (" + settings.readFailure +
                  "), so it is left as it is";
    if (!refusal) refusal = WriteProtectionRefusal(path);
    if (refusal) {
        sink.Notify(*refusal);
        return SaveSettingsOutcome::kRefused;
    }
    active.activeParallelPortAddress = ParseHexAddress(settings.parallelPortAddressText);
    active.activeEndOfCodeFraming = settings.endOfCodeFraming;
    active.activeTargetMissingSendsToFocus = settings.targetMissingSendsToFocus;
    active.activeCleanUpLearnedSignals = settings.cleanUpLearnedSignals;
    bool debugOn = hooks.debugMode && hooks.debugMode();
    if (settings.errorTolerance == 94 && settings.repeatDelayMs == 86420137 && !debugOn) {
        // The hidden switch: its two numbers are a code, not values to use.
        active.activeTolerance = 35;
        active.activeRepeatDelayMs = 500;
        bool opened = hooks.enableDebugMode && hooks.enableDebugMode(FolderOf(path) + kDebugLogFileName);
        sink.Notify(opened ? kDebugModeEnabledMessage : kDebugLogFailedMessage);
    } else {
        active.activeTolerance = settings.errorTolerance;
        active.activeRepeatDelayMs = settings.repeatDelayMs;
    }
    if (!WriteFileAtomically(path, FormatSettings(settings, active))) {
        sink.Notify(kSettingsWriteFailedMessage);
        return SaveSettingsOutcome::kWriteFailed;
    }
    CapturePort inForce = hooks.activeCapture ? hooks.activeCapture() : CapturePort{};
    bool restart = PortNameText(settings.portName) != inForce.activePortName ||
                   SignalLineMask(settings.signalLine) != inForce.activeSignalMask ||
                   settings.receiverDevice != inForce.receiverDevice;
    sink.Notify(restart ? kSettingsSavedRestartMessage : kSettingsSavedMessage);
    return restart ? SaveSettingsOutcome::kSavedNeedsRestart : SaveSettingsOutcome::kSaved;
}

}  // namespace zembrix::model
