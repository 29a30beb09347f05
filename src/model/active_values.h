#pragma once

#include <atomic>
#include <cstdint>

namespace zembrix::model {

// The values every program starts with before a settings file says otherwise: the values in force
// below, the Settings record (DefaultSettings) and what a save of a missing file writes all take
// them from here.
constexpr int32_t kDefaultTolerance = 35;
constexpr int32_t kDefaultRepeatDelayMs = 500;
constexpr uint16_t kDefaultParallelPortAddress = 0x378;

// The values in force that the settings file sets and the worker threads read afresh at each use.
// (The port name and signal mask belong to the capture state; the debug switch to the debug log.)
struct ActiveValues {
    std::atomic<int32_t> activeTolerance{kDefaultTolerance};
    std::atomic<int32_t> activeRepeatDelayMs{kDefaultRepeatDelayMs};
    std::atomic<uint16_t> activeParallelPortAddress{kDefaultParallelPortAddress};
    // A matched key waits for the silence after its code (END_OF_CODE_FRAMING).
    std::atomic<bool> activeEndOfCodeFraming{false};
    // A target-window Entry whose window is not found sends its keys to the focused window instead
    // of sending nothing (TARGET_MISSING_SENDS_TO_FOCUS); off, since the keys may hit another window.
    std::atomic<bool> activeTargetMissingSendsToFocus{false};
    // Learning keeps only the code of a capture (CLEAN_UP_LEARNED_SIGNALS).
    std::atomic<bool> activeCleanUpLearnedSignals{true};
};

}  // namespace zembrix::model
