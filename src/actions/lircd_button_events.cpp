#include "actions/lircd_button_events.h"

#include "actions/lircd_protocol.h"

namespace zembrix::actions::lircd {

void ButtonEvents::Press(int keyIndex, bool sendsNec, uint64_t startUs, uint64_t endUs,
                         std::vector<Event>& out) {
    if (holding_) {
        const uint64_t silenceUs = startUs > lastEndUs_ ? startUs - lastEndUs_ : 0;
        if (keyIndex == heldKey_ && silenceUs < windowUs()) {
            if (repeatCount_ < kMaxRepeatCount) ++repeatCount_;
            lastEndUs_ = endUs;
            out.push_back({keyIndex, repeatCount_, false});
            return;
        }
        Release(out);
    }
    holding_ = true;
    heldKey_ = keyIndex;
    heldSendsNec_ = sendsNec;
    repeatCount_ = 0;
    lastEndUs_ = endUs;
    out.push_back({keyIndex, 0, false});
}

void ButtonEvents::RepeatFrame(uint64_t startUs, uint64_t endUs, std::vector<Event>& out) {
    if (!holding_ || !heldSendsNec_) return;
    // A frame that began inside the code before it is that code (a key learned as the frame itself).
    if (startUs < lastEndUs_) return;
    if (startUs - lastEndUs_ >= windowUs()) {
        Release(out);
        return;
    }
    if (repeatCount_ < kMaxRepeatCount) ++repeatCount_;
    lastEndUs_ = endUs;
    out.push_back({heldKey_, repeatCount_, false});
}

void ButtonEvents::Quiet(std::vector<Event>& out) {
    if (holding_) Release(out);
}

void ButtonEvents::Release(std::vector<Event>& out) {
    if (releaseEvents_) out.push_back({heldKey_, 0, true});
    holding_ = false;
    heldKey_ = -1;
}

}  // namespace zembrix::actions::lircd
