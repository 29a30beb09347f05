#pragma once

#include <cstdint>
#include <vector>

namespace zembrix::platform {

// A source of raw mode2 samples (32-bit words: kind in the top byte, µs in the low 24 bits), as a
// kernel IR receiver delivers them; a pipe stands in for it in tests.
class SampleSource {
  public:
    enum class ReadResult {
        kSamples,      // `samples` holds what arrived
        kInterrupted,  // the waiting thread was woken (see thread_wake.h); nothing read
        kGone,         // the device went away (unplugged); it may come back under the same name
        kFailed,       // any other read error; reading again would fail the same way
    };

    virtual ~SampleSource() = default;
    // Blocks until samples arrive; replaces the contents of `samples` with them.
    virtual ReadResult Read(std::vector<uint32_t>& samples) = 0;
};

}  // namespace zembrix::platform
