#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zembrix::bench {

// One button press as a remote sends it (µs, mark first, ending on a mark), and the position
// after which it should be recognised: its end, or the end of its code when the rest is repeat
// codes that the learned key does not contain.
struct IdealPress {
    std::vector<uint32_t> durations;
    size_t recogniseAfter = 0;
};

// A remote of one protocol with the keys a user learned from it.
struct TestRemote {
    std::string name;
    // Presses as sent, per key; `learned` is what the user captured (the press, or one frame of it).
    std::vector<std::vector<uint32_t>> presses;
    std::vector<std::vector<uint32_t>> learned;
    // Sent while the button is held (none when empty), one frame period after the previous frame.
    std::vector<uint32_t> repeatCode;
    uint32_t framePeriodUs = 0;

    int keyCount() const { return static_cast<int>(presses.size()); }
    // `hold` counts the repeat codes sent after the press.
    IdealPress Press(int key, int hold) const;
};

// All the remotes of the benchmark, made from `seed`.
std::vector<TestRemote> MakeTestRemotes(uint32_t seed);

// How a receiver and a room change durations on their way. Even indices are marks.
struct Reception {
    double jitter = 0.0;      // each duration times 1 + u, u uniform in [-jitter, jitter]
    int32_t markBias = 60;    // a receiver that stretches marks ...
    int32_t spaceBias = -60;  // ... and shortens spaces by as much
};
std::vector<uint32_t> Receive(const std::vector<uint32_t>& ideal, const Reception& reception,
                              std::mt19937& random);

}  // namespace zembrix::bench
