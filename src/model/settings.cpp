#include "model/settings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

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

// What reading one line may change: the record, the values in force, the port capture runs on.
struct LineTarget {
    Settings& settings;
    ActiveValues& active;
    CapturePort& capture;
};

// One line of the file. `name` is the key as it is written before " = ": the fixed lines keep the
// blanks they have always had ("ERROR_TOLERANCE  = 20"); reading ignores blanks and case.
// `defaultText` nullptr marks one of the fixed lines, always written and followed by an empty line;
// for an extra line it is the value that leaves the line out, so a file of someone who never set
// it stays as it was. An extra line's value is taken only when `accepts` it (`expected` says what
// that is); otherwise the setting keeps its default and the line is kept as it was read.
struct SettingLine {
    const char* name;
    const char* defaultText;
    void (*read)(std::string_view value, LineTarget& into);
    std::string (*write)(const Settings& settings, const ActiveValues& active);
    bool (*accepts)(std::string_view value) = nullptr;
    const char* expected = nullptr;
};

const char* YesNo(bool on) { return on ? "YES" : "NO"; }

// The words an on/off line takes, each either way.
constexpr const char* kOnWords[] = {"YES", "ON", "TRUE", "1"};
constexpr const char* kOffWords[] = {"NO", "OFF", "FALSE", "0"};

bool IsOn(std::string_view value) { return IndexOfNoCase(value, kOnWords, 4) >= 0; }
bool IsOnOff(std::string_view value) { return IsOn(value) || IndexOfNoCase(value, kOffWords, 4) >= 0; }
bool IsNotEmpty(std::string_view value) { return !value.empty(); }

// Rows for the common kinds of extra line: a text kept as written, and YES or NO.
template <std::string Settings::*field>
constexpr SettingLine TextLine(const char* name) {
    return {name,
            "",
            [](std::string_view value, LineTarget& into) { into.settings.*field = value; },
            [](const Settings& settings, const ActiveValues&) { return settings.*field; },
            IsNotEmpty,
            "a value"};
}

template <bool Settings::*field>
constexpr SettingLine YesNoLine(const char* name, bool byDefault) {
    return {name,
            byDefault ? "YES" : "NO",
            [](std::string_view value, LineTarget& into) { into.settings.*field = IsOn(value); },
            [](const Settings& settings, const ActiveValues&) { return std::string(YesNo(settings.*field)); },
            IsOnOff,
            "YES or NO"};
}

constexpr const char* kKeySenders[] = {"AUTO", "XTEST", "UINPUT"};

bool IsMqttAddress(std::string_view value) {
    const auto startsWith = [&value](std::string_view prefix) {
        return value.size() > prefix.size() && EqualsNoCase(value.substr(0, prefix.size()), prefix);
    };
    return startsWith("mqtt://") || startsWith("mqtts://");
}

// A fixed YES/NO line writes a blank after its value, as it always has.
std::string FixedYesNo(bool on) { return std::string(YesNo(on)) + " "; }

// Every line after "VERSION = 1.0", in the order it is written. A new setting is one row here
// (and its field in Settings); the first nine rows are the fixed lines and never change.
const SettingLine kSettingLines[] = {
    {"PORT", nullptr,
     [](std::string_view value, LineTarget& into) {
         const int port = IndexOfNoCase(value, kPortNames, 4);
         if (port < 0) return;
         into.settings.portName = port;
         into.capture.activePortName = kPortNames[port];
     },
     [](const Settings& s, const ActiveValues&) { return PortNameText(s.portName); }},
    {"SIGNAL", nullptr,
     [](std::string_view value, LineTarget& into) {
         const int line = IndexOfNoCase(value, kSignalNames, 3);
         if (line < 0) return;
         into.settings.signalLine = line;
         into.capture.activeSignalMask = kSignalMasks[line];
     },
     [](const Settings& s, const ActiveValues&) {
         return std::string(s.signalLine >= 0 && s.signalLine < 3 ? kSignalNames[s.signalLine] : "");
     }},
    // The tolerance and the repeat delay are written as in force, which a save has just set.
    {"ERROR_TOLERANCE ", nullptr,
     [](std::string_view value, LineTarget& into) {
         if (value.empty()) return;
         into.settings.errorTolerance = LeadingInteger(value);
         into.active.activeTolerance = into.settings.errorTolerance;
     },
     [](const Settings&, const ActiveValues& active) {
         return std::to_string(active.activeTolerance.load());
     }},
    {"PARALLEL_PORT_ADDRESS  ", nullptr,
     [](std::string_view value, LineTarget& into) {
         if (value.empty()) return;
         into.settings.parallelPortAddressText = std::string(value);
         into.active.activeParallelPortAddress = ParseHexAddress(value);
     },
     [](const Settings& s, const ActiveValues&) { return s.parallelPortAddressText; }},
    {"REPEAT_DELAY  ", nullptr,
     [](std::string_view value, LineTarget& into) {
         if (value.empty()) return;
         into.settings.repeatDelayMs = LeadingInteger(value);
         into.active.activeRepeatDelayMs = into.settings.repeatDelayMs;
     },
     [](const Settings&, const ActiveValues& active) {
         return std::to_string(active.activeRepeatDelayMs.load());
     }},
    {"ALLOW_TO_ENTER_SYSTEM_KEY", nullptr,
     [](std::string_view value, LineTarget& into) {
         into.settings.allowSystemKeys = EqualsNoCase(value, "YES");
     },
     [](const Settings& s, const ActiveValues&) { return FixedYesNo(s.allowSystemKeys); }},
    {"MINIMIZE_TO_SYSTEM_TRAY", nullptr,
     [](std::string_view value, LineTarget& into) {
         into.settings.minimizeToTray = EqualsNoCase(value, "YES");
     },
     [](const Settings& s, const ActiveValues&) { return FixedYesNo(s.minimizeToTray); }},
    {"ENABLE_PARALLEL_PORT_ACCESS", nullptr,
     [](std::string_view value, LineTarget& into) {
         into.settings.parallelPortAccessEnabled = EqualsNoCase(value, "YES") ? 1 : 0;
     },
     [](const Settings& s, const ActiveValues&) { return FixedYesNo(s.parallelPortAccessEnabled != 0); }},
    {"ENABLE_TITLE_CLASS_STRING_EDITING", nullptr,
     [](std::string_view value, LineTarget& into) {
         into.settings.titleClassEditingEnabled = EqualsNoCase(value, "YES") ? 1 : 0;
     },
     [](const Settings& s, const ActiveValues&) { return FixedYesNo(s.titleClassEditingEnabled != 0); }},

    // The extra lines, which older readers skip as unknown keys.
    TextLine<&Settings::receiverDevice>("RECEIVER"),
    TextLine<&Settings::nextGroupHotKey>("NEXT_GROUP_HOT_KEY"),
    TextLine<&Settings::previousGroupHotKey>("PREVIOUS_GROUP_HOT_KEY"),
    {"KEY_SENDER", "", [](std::string_view value, LineTarget& into) { into.settings.keySender = value; },
     [](const Settings& s, const ActiveValues&) { return s.keySender; },
     [](std::string_view value) { return IndexOfNoCase(value, kKeySenders, 3) >= 0; },
     "AUTO, XTEST or UINPUT"},
    {"END_OF_CODE_FRAMING", "NO",
     [](std::string_view value, LineTarget& into) {
         into.settings.endOfCodeFraming = IsOn(value);
         into.active.activeEndOfCodeFraming = into.settings.endOfCodeFraming;
     },
     [](const Settings& s, const ActiveValues&) { return std::string(YesNo(s.endOfCodeFraming)); }, IsOnOff,
     "YES or NO"},
    {"TARGET_MISSING_SENDS_TO_FOCUS", "NO",
     [](std::string_view value, LineTarget& into) {
         into.settings.targetMissingSendsToFocus = IsOn(value);
         into.active.activeTargetMissingSendsToFocus = into.settings.targetMissingSendsToFocus;
     },
     [](const Settings& s, const ActiveValues&) { return std::string(YesNo(s.targetMissingSendsToFocus)); },
     IsOnOff, "YES or NO"},
    TextLine<&Settings::lircdSocket>("LIRCD_SOCKET"),
    TextLine<&Settings::lircdRemoteName>("LIRCD_REMOTE"),
    YesNoLine<&Settings::lircdReleaseEvents>("LIRCD_RELEASE_EVENTS", false),
    {"MQTT", "", [](std::string_view value, LineTarget& into) { into.settings.mqttAddress = value; },
     [](const Settings& s, const ActiveValues&) { return s.mqttAddress; }, IsMqttAddress,
     "an address mqtt://HOST or mqtts://HOST"},
    TextLine<&Settings::mqttNode>("MQTT_NODE"),
    TextLine<&Settings::mqttPasswordFile>("MQTT_PASSWORD_FILE"),
    {"CLEAN_UP_LEARNED_SIGNALS", "YES",
     [](std::string_view value, LineTarget& into) {
         into.settings.cleanUpLearnedSignals = IsOn(value);
         into.active.activeCleanUpLearnedSignals = into.settings.cleanUpLearnedSignals;
     },
     [](const Settings& s, const ActiveValues&) { return std::string(YesNo(s.cleanUpLearnedSignals)); },
     IsOnOff, "YES or NO"},
    YesNoLine<&Settings::mqttPublishDurations>("MQTT_DURATIONS", false),
    YesNoLine<&Settings::mqttInfraredEntity>("MQTT_HA_INFRARED", false),
};

// The row's key without the blanks the fixed lines are written with.
std::string_view KeyOf(const SettingLine& line) {
    std::string_view name = line.name;
    return name.substr(0, name.find(' '));
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Applies one line; for an extra line whose value is not taken, keeps the line as it was read and
// returns what to tell.
std::optional<std::string> ApplyKey(std::string_view key, std::string_view value, std::string_view rawLine,
                                    int lineNumber, LineTarget& into) {
    for (const SettingLine& line : kSettingLines) {
        if (!EqualsNoCase(key, KeyOf(line))) continue;
        const std::string upperKey = UpperCase(KeyOf(line));
        if (line.accepts == nullptr || line.accepts(value)) {
            line.read(value, into);
            into.settings.keptLines.erase(upperKey);
            return std::nullopt;
        }
        const std::string usedInstead = line.write(into.settings, into.active);
        into.settings.keptLines[upperKey] = {std::string(rawLine), usedInstead};
        return std::string(kSettingsFileName) + " line " + std::to_string(lineNumber) + ": \"" +
               std::string(rawLine) + "\" is not " + line.expected + "; " +
               (usedInstead.empty() ? std::string("nothing") : usedInstead) +
               " is used instead, and the line is kept as it is";
    }
    return std::nullopt;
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

}  // namespace

Settings DefaultSettings(const ActiveValues& active) {
    Settings settings;
    settings.errorTolerance = active.activeTolerance;
    settings.repeatDelayMs = active.activeRepeatDelayMs;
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
    LineTarget into{settings, active, result.capture};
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
        if (!versionSeen) continue;
        if (std::optional<std::string> problem = ApplyKey(key, value, line, lineNumber, into))
            result.problems.push_back(std::move(*problem));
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
        // Every value not taken, in one message.
        std::string problems;
        for (const std::string& problem : result.problems)
            problems += (problems.empty() ? "" : "\n") + problem;
        if (!problems.empty()) sink.Notify(problems);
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
    std::string text =
        "##########################################\r\n"
        "####                                     #\r\n"
        "#### Configuration File For 'Zembrix'   #\r\n"
        "####                                     #\r\n"
        "##########################################\r\n"
        "\r\n"
        "[STARTUP]\r\n"
        "\r\n"
        "VERSION = 1.0\r\n"
        "\r\n";
    for (const SettingLine& line : kSettingLines) {
        const std::string value = line.write(settings, active);
        const bool fixed = line.defaultText == nullptr;
        // A line whose value was not taken goes back as it was while nobody changed its setting.
        const auto kept = settings.keptLines.find(UpperCase(KeyOf(line)));
        if (!fixed && kept != settings.keptLines.end() && kept->second.usedInstead == value) {
            text += kept->second.text + "\r\n";
            continue;
        }
        if (!fixed && value == line.defaultText) continue;
        text += std::string(line.name) + " = " + value + (fixed ? "\r\n\r\n" : "\r\n");
    }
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
        active.activeTolerance = kDefaultTolerance;
        active.activeRepeatDelayMs = kDefaultRepeatDelayMs;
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
