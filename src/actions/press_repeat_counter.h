#pragma once

#include <cstdint>

namespace zembrix::actions {

// How often a key came again in one hold, as a program listening to lircd would count it: the same
// key recognised again with less than kHoldGapUs of signal between the end of its last code and the
// start of this one is a repeat (1, 2, ...); anything else starts again at 0. Times are on the
// signal's own clock, so a replay counts as a live receiver does.
class PressRepeatCounter {
  public:
    static constexpr uint64_t kHoldGapUs = 250'000;

    int Count(int keyIndex, uint64_t codeStartUs, uint64_t codeEndUs);

  private:
    int lastKey_ = -1;
    uint64_t lastEndUs_ = 0;
    int repeat_ = 0;
};

}  // namespace zembrix::actions
