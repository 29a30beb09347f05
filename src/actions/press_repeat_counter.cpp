#include "actions/press_repeat_counter.h"

namespace zembrix::actions {

int PressRepeatCounter::Count(int keyIndex, uint64_t codeStartUs, uint64_t codeEndUs) {
    const uint64_t gap = codeStartUs > lastEndUs_ ? codeStartUs - lastEndUs_ : 0;
    repeat_ = keyIndex == lastKey_ && gap < kHoldGapUs ? repeat_ + 1 : 0;
    lastKey_ = keyIndex;
    lastEndUs_ = codeEndUs;
    return repeat_;
}

}  // namespace zembrix::actions
