#pragma once

#include <cstdint>
#include <vector>

namespace zembrix::actions::lircd {

// How a held button looks to LIRC clients: the recognised keys and NEC repeat frames, in signal
// order, turned into events with a repeat count. A key recognised again with a silence before it
// shorter than the repeat window counts up, and so does a repeat frame after a key that sends NEC
// frames; anything else starts a new press at 0. With release events, the held key's release
// (after the window without a repeat) is an event of its own, and the repeat window is the release
// time, so that a release is always followed by a new press.
class ButtonEvents {
  public:
    static constexpr uint64_t kRepeatWindowUs = 250'000;
    static constexpr uint64_t kReleaseAfterUs = 200'000;

    struct Event {
        int keyIndex = -1;
        unsigned repeatCount = 0;
        bool release = false;

        bool operator==(const Event&) const = default;
    };

    explicit ButtonEvents(bool releaseEvents = false) : releaseEvents_(releaseEvents) {}

    // A recognised key whose code spans [startUs, endUs] on the signal's clock; `sendsNec`: its
    // code starts with NEC's header, so NEC repeat frames after it are its repeats.
    void Press(int keyIndex, bool sendsNec, uint64_t startUs, uint64_t endUs, std::vector<Event>& out);
    void RepeatFrame(uint64_t startUs, uint64_t endUs, std::vector<Event>& out);
    // The signal has been quiet for the window (told by the caller's clock): the press is over.
    void Quiet(std::vector<Event>& out);

    bool holding() const { return holding_; }
    uint64_t windowUs() const { return releaseEvents_ ? kReleaseAfterUs : kRepeatWindowUs; }
    // Where the last event of the held key ended, on the signal's clock.
    uint64_t lastEndUs() const { return lastEndUs_; }

  private:
    void Release(std::vector<Event>& out);

    bool releaseEvents_;
    bool holding_ = false;
    int heldKey_ = -1;
    bool heldSendsNec_ = false;
    unsigned repeatCount_ = 0;
    uint64_t lastEndUs_ = 0;
};

}  // namespace zembrix::actions::lircd
