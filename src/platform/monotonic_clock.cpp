/*
 * Reads CLOCK_MONOTONIC as microseconds and keeps the low 32 bits, so the value wraps about every
 * 71.6 minutes.
 */
#include "platform/monotonic_clock.h"

#include <ctime>

namespace zembrix::platform {

uint32_t MonotonicClock::NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t micros =
        static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    return static_cast<uint32_t>(micros);
}

}  // namespace zembrix::platform
