#include <cstdint>
#include <string>

#include "model/settings.h"

// Any text reads without a fault, and the file written for what was read reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zembrix::model;
    ActiveValues active;
    Settings settings = DefaultSettings(active);
    ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size), settings, active);
    std::string written = FormatSettings(settings, active);
    ActiveValues activeAgain;
    Settings again = DefaultSettings(activeAgain);
    ParseSettings(written, again, activeAgain);
    if (again.portName != settings.portName || again.signalLine != settings.signalLine ||
        again.allowSystemKeys != settings.allowSystemKeys ||
        again.minimizeToTray != settings.minimizeToTray ||
        again.parallelPortAccessEnabled != settings.parallelPortAccessEnabled ||
        again.titleClassEditingEnabled != settings.titleClassEditingEnabled ||
        activeAgain.activeTolerance != active.activeTolerance ||
        activeAgain.activeRepeatDelayMs != active.activeRepeatDelayMs)
        __builtin_trap();
    return 0;
}
