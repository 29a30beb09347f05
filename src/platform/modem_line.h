#pragma once

#include <cstdint>

namespace zembrix::platform {

// A source of modem-status line changes: the serial port, or a stand-in in tests.
class ModemLine {
  public:
    enum class WaitResult {
        kChanged,           // a selected line changed level
        kChangedAfterLoss,  // it changed, but more than once since the last wait: edges were missed
        kGone,              // the device went away (an unplugged adapter); it may come back
        kInterrupted,       // the waiting thread was woken (see thread_wake.h); no edge
        kFailed,            // the device refuses the wait; waiting again would fail the same way
    };

    virtual ~ModemLine() = default;
    // Selects the line whose changes end a wait, as an event mask: 0x20 DCD, 0x10 DSR, 0x08 CTS.
    // False when the mask names none of them or the device cannot be watched.
    virtual bool SetMask(uint32_t eventMask) = 0;
    // Blocks until the selected line changes or the thread is woken.
    virtual WaitResult WaitForChange() = 0;
};

}  // namespace zembrix::platform
