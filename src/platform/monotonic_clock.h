#pragma once

#include <cstdint>

namespace zembrix::platform {

// The microsecond time base of edge capture; replaceable so tests can script time.
class Clock {
  public:
    virtual ~Clock() = default;
    // Current time in microseconds, low 32 bits of the full count.
    virtual uint32_t NowMicroseconds() = 0;
};

// CLOCK_MONOTONIC: unaffected by changes of the wall clock, nanosecond resolution.
class MonotonicClock : public Clock {
  public:
    uint32_t NowMicroseconds() override;
};

}  // namespace zembrix::platform
