#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zembrix::bench {

// One button press as a remote sends it (µs, mark first, ending on a mark), and the position
// after which it should be recognised: the end of what the key was learned from (the press, or its
// first frame), the repeat codes that follow being no part of it.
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

// A remote as its keys are really captured: a press sends the code frame, then, while the button is
// held, a repeat frame (or the code again) every frame period, so captures and presses hold several
// frames with pauses of 10-125 ms between them.
struct CapturedRemote {
    std::string name;
    std::vector<std::vector<uint32_t>> codes;  // per key, one frame of its code
    std::vector<uint32_t> repeatFrame;         // sent while held; empty: the code again
    uint32_t framePeriodUs = 0;
    int minFrames = 1;               // what the shortest press sends
    std::vector<int> learnedFrames;  // per key: the frames its learned capture holds

    int keyCount() const { return static_cast<int>(codes.size()); }
    // `frames` of the key's signal, each `framePeriodUs` after the one before.
    std::vector<uint32_t> Frames(int key, int frames) const;
    std::vector<uint32_t> Learned(int key) const {
        return Frames(key, learnedFrames[static_cast<size_t>(key)]);
    }
    // A press sends at least what the key was learned from, and `extraFrames` more while held; it
    // should be recognised at the end of the learned part.
    IdealPress Press(int key, int extraFrames) const;
};

// Remotes of the common protocols, keys learned from one to three frames, some while held.
std::vector<CapturedRemote> MakeCapturedRemotes(uint32_t seed);

// How a receiver and a room change durations on their way. Even indices are marks.
struct Reception {
    double jitter = 0.0;      // each duration times 1 + u, u uniform in [-jitter, jitter]
    int32_t markBias = 60;    // a receiver that stretches marks ...
    int32_t spaceBias = -60;  // ... and shortens spaces by as much
};
std::vector<uint32_t> Receive(const std::vector<uint32_t>& ideal, const Reception& reception,
                              std::mt19937& random);

}  // namespace zembrix::bench
