#pragma once

#include <cstdint>

#include "capture/duration_list.h"

namespace zembrix::capture {

// A key recognition found, whether or not it was dispatched. Times are on the signal's own clock:
// microseconds summed over the durations recognition processed, so that a replay counts the same as
// a live receiver.
struct RecognisedPress {
    int keyIndex = -1;
    bool dispatched = false;   // false when the repeat lock held it back
    uint64_t codeStartUs = 0;  // where the key's first matched duration began
    uint64_t codeEndUs = 0;    // where its last matched duration ended
    int toggle = -1;           // of an RC5 or RC6 key: 0 matched as learned, 1 with the toggle flipped
};

// What wants to hear of every press besides the Entries (a socket for other programs, a broker):
// called on the recognition thread, in order, so it must not block; hand the work to a thread of
// your own. Durations come before the press they complete.
class PressObserver {
  public:
    virtual ~PressObserver() = default;
    virtual void OnDuration(Duration duration) {}
    virtual void OnPress(const RecognisedPress& press) = 0;
};

}  // namespace zembrix::capture
