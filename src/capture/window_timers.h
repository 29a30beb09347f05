#pragma once

#include <cstdint>

namespace zembrix::capture {

// The main window's two timers, started from worker threads; the window (or the headless
// runner) delivers their ticks on its own thread.
class WindowTimers {
  public:
    virtual ~WindowTimers() = default;
    // Timer 1, every 50 ms: the signal blink. Called from the capture thread.
    virtual void StartSignalBlink() = 0;
    // Timer 2, once after `milliseconds`: its tick releases the repeat lock. Called from the
    // recognition thread.
    virtual void StartRepeatDelay(int32_t milliseconds) = 0;
};

}  // namespace zembrix::capture
