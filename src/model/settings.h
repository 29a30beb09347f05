#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/active_values.h"
#include "model/message_sink.h"

namespace zembrix::model {

// The Settings page's values, as the settings file keeps them. portName and signalLine are indices
// (COM1..COM4, DCD/DSR/CTS) or kNoChoice.
struct Settings {
    static constexpr int32_t kNoChoice = -1;

    int32_t portName = kNoChoice;
    int32_t signalLine = kNoChoice;
    int32_t errorTolerance = kDefaultTolerance;
    int32_t repeatDelayMs = kDefaultRepeatDelayMs;
    std::string parallelPortAddressText = "0x378";
    bool allowSystemKeys = false;
    bool minimizeToTray = false;
    int32_t parallelPortAccessEnabled = 0;
    int32_t titleClassEditingEnabled = 0;

    // Lines after the first 28, which older readers skip as unknown keys. Empty text means "not set":
    // the line is not written and the program's default applies.
    std::string receiverDevice;              // RECEIVER: a device path that replaces PORT for capture
    std::string nextGroupHotKey;             // NEXT_GROUP_HOT_KEY, e.g. "Ctrl+Alt+F9"
    std::string previousGroupHotKey;         // PREVIOUS_GROUP_HOT_KEY, e.g. "Ctrl+Alt+F10"
    std::string keySender;                   // KEY_SENDER: AUTO, XTEST or UINPUT
    bool endOfCodeFraming = false;           // END_OF_CODE_FRAMING: YES or NO (written only when YES)
    bool targetMissingSendsToFocus = false;  // TARGET_MISSING_SENDS_TO_FOCUS: YES (written only then)
    // Button presses served to LIRC programs: LIRCD_SOCKET is the socket's path, LIRCD_REMOTE the
    // remote name they see, LIRCD_RELEASE_EVENTS (YES) adds "<key>_UP" when a button is let go.
    std::string lircdSocket;
    std::string lircdRemoteName;
    bool lircdReleaseEvents = false;
    std::string mqttAddress;       // MQTT: mqtt://[USER@]HOST[:PORT] or mqtts://...
    std::string mqttNode;          // MQTT_NODE: the node name in the topics (default: the host name)
    std::string mqttPasswordFile;  // MQTT_PASSWORD_FILE: the broker password's file (never the password)
    // CLEAN_UP_LEARNED_SIGNALS: YES or NO (written only when NO): learning drops flashes before a
    // code and repeat frames after it.
    bool cleanUpLearnedSignals = true;
    // MQTT_DURATIONS (YES): the receiver's durations are published for Zembrix nodes elsewhere;
    // MQTT_HA_INFRARED (YES): Home Assistant is offered an infrared receiver entity with them.
    bool mqttPublishDurations = false;
    bool mqttInfraredEntity = false;

    // Extra lines whose value was not taken, as they were read (by the key in capitals), and the
    // value written for the setting instead: while the setting still holds that value, a save writes
    // the line back byte for byte, so no value of the user's is lost.
    struct KeptLine {
        std::string text;
        std::string usedInstead;
        bool operator==(const KeptLine&) const = default;
    };
    std::map<std::string, KeptLine> keptLines;

    // Not a setting: why the file exists but could not be read when it was read last. The values are
    // then defaults, and saving them over the user's file is refused while this is set.
    std::string readFailure;

    bool operator==(const Settings&) const = default;
};

// The record every program starts from before the file is read: nothing chosen, the tolerance,
// repeat delay and port address in force.
Settings DefaultSettings(const ActiveValues& active);

// The serial port and modem-status line capture runs on (they live in the capture state).
struct CapturePort {
    std::string activePortName = "COM1";
    uint32_t activeSignalMask = 0x20;
    std::string receiverDevice;  // RECEIVER: replaces the port when set

    bool operator==(const CapturePort&) const = default;
};

constexpr uint32_t kSignalMaskDcd = 0x20;
constexpr uint32_t kSignalMaskDsr = 0x10;
constexpr uint32_t kSignalMaskCts = 0x08;

// After reading: what the file left unchosen shows what is in force instead (the port and line
// capture runs on, the tolerance and repeat delay in use), so that a plain save keeps them.
void TakeValuesInForce(Settings& settings, const ActiveValues& active, const CapturePort& inForce);

// "COM1".."COM4" for 0..3, "" otherwise.
std::string PortNameText(int32_t portIndex);
// 0x20 / 0x10 / 0x08 for DCD / DSR / CTS, 0 otherwise.
uint32_t SignalLineMask(int32_t signalLine);

// What reading and saving the settings reach outside the model. The caller binds these to the
// capture state and the debug log (the window binds them to the serial port, the headless runner to
// its --device or --replay input, the CLI to nothing).
struct SettingsHooks {
    // The reader's last step: store the port and line in the capture state, then start capture.
    std::function<void(const CapturePort&)> startCapture;
    // The port and line in force; saving compares the page's choice with them.
    std::function<CapturePort()> activeCapture;
    std::function<bool()> debugMode;
    // Creates (or truncates) the debug log at the path and switches debug mode on; false when the
    // log cannot be created.
    std::function<bool(const std::string& logPath)> enableDebugMode;
};

constexpr const char* kSettingsFileName = "Zembrix.ini";
constexpr const char* kDebugLogFileName = "Zembrix_Debug.txt";
constexpr std::string_view kEndOfFileSentinel = "END_OF_FILE_ENCOUNTERED_PLEASE_TERMINATE_READ";

// Outcome of applying the settings text; what ReadSettings does with a file's contents.
struct SettingsParseResult {
    CapturePort capture;
    int errorLine = 0;          // 1-based line that stopped reading, 0 when none did
    bool versionFound = false;  // VERSION=1.0 was seen: only the lines from it on are taken
    // One text per extra line whose value was not taken: the line, what was expected, what is used.
    std::vector<std::string> problems;
};

// Applies the text of a settings file to `settings` and `active` (no file, no message, no capture).
SettingsParseResult ParseSettings(std::string_view text, Settings& settings, ActiveValues& active);

// Reads `path` (missing: defaults, no message; unreadable: defaults, "Unable to read <path>: <reason>"
// and settings.readFailure set), reports a bad line with "ini file has error at line no %d" and the
// extra lines whose values were not taken in one message, then hands the port and line to
// hooks.startCapture.
void ReadSettings(const std::string& path, Settings& settings, ActiveValues& active, MessageSink& sink,
                  const SettingsHooks& hooks);

// Why saving over `path` from the command line would lose settings: the file cannot be read, a line
// stopped the reading (every later line would be replaced by a default), or it has no VERSION=1.0
// (none of it was taken). Nothing when the file is missing, empty or read whole.
std::optional<std::string> SettingsOverwriteRefusal(const std::string& path);

// The file's text for `settings` with the tolerance and repeat delay in force, CR LF line ends.
std::string FormatSettings(const Settings& settings, const ActiveValues& active);

// "0x278", "278", " -0X1F": leading blanks, optional sign, optional 0x, hex digits; low 16 bits.
uint16_t ParseHexAddress(std::string_view text);

enum class SaveSettingsOutcome {
    kInvalid,            // errorTolerance outside 0..100: nothing changed, nothing written
    kRefused,            // the file could not be read, or is write-protected: left as it is
    kWriteFailed,        // "Unable to save settings to the ini file"
    kSaved,              // "Configurations Saved!"
    kSavedNeedsRestart,  // the port or line differs from the one in force
};

// Validates, makes the tolerance, repeat delay and port address active (or switches the debug log on
// for the hidden 94 / 86420137 combination, the log created beside the settings file, with its own
// notice), writes `path` whole (never half-written) and ends with one notice. A file that could not be
// read (settings.readFailure) or that the user write-protected is not replaced: the notice says why.
SaveSettingsOutcome SaveSettings(const std::string& path, const Settings& settings, ActiveValues& active,
                                 MessageSink& sink, const SettingsHooks& hooks);

constexpr const char* kToleranceRangeMessage = "Please enter an integer between 0 and 100.";
constexpr const char* kDebugModeEnabledMessage = "Debug mode enabled";
constexpr const char* kDebugLogFailedMessage = "Unable to create Zembrix_Debug.txt";
constexpr const char* kSettingsWriteFailedMessage = "Unable to save settings to the ini file";
constexpr const char* kSettingsSavedMessage = "Configurations Saved!";
constexpr const char* kSettingsSavedRestartMessage =
    "Configurations Saved! Please restart Zembrix to take changes into effect";
constexpr const char* kSettingsLineErrorFormat = "ini file has error at line no %d";

}  // namespace zembrix::model
