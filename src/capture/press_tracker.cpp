#include "capture/press_tracker.h"

#include <algorithm>

namespace zembrix::capture {

PressTracker::PressTracker(std::string receiver, PressTimes times)
    : receiver_(std::move(receiver)), times_(times) {}

uint32_t PressTracker::ReleaseUsOf(int key) const {
    uint32_t release = times_.releaseUs;
    if (key >= 0 && static_cast<size_t>(key) < releaseUs_.size() && releaseUs_[key] != 0)
        release = releaseUs_[key];
    if (key < 0 || static_cast<size_t>(key) >= seenGapUs_.size()) return release;
    const uint64_t fromGaps = uint64_t{seenGapUs_[key]} * 3 / 2;
    return static_cast<uint32_t>(std::clamp<uint64_t>(fromGaps, release, uint64_t{release} * 2));
}

void PressTracker::NoteGap(uint64_t startUs) {
    if (startUs <= held_.lastEndUs) return;
    const uint64_t gap = startUs - held_.lastEndUs;
    const size_t key = static_cast<size_t>(held_.key);
    if (seenGapUs_.size() <= key) seenGapUs_.resize(key + 1, 0);
    seenGapUs_[key] = static_cast<uint32_t>(std::clamp<uint64_t>(gap, seenGapUs_[key], UINT32_MAX));
    held_.releaseUs = ReleaseUsOf(held_.key);
}

void PressTracker::OnRecognised(int keyIndex, uint64_t startUs, uint64_t endUs, int toggle) {
    if (keyIndex < 0) return;
    endUs = std::max(endUs, startUs);
    OnSilence(startUs);
    if (holding() && held_.key == keyIndex) {
        // Began inside the signal counted last: the same signal again (a key learned as a repeat frame).
        if (startUs < held_.lastEndUs) return;
        const bool toggled = toggle >= 0 && held_.toggle >= 0 && toggle != held_.toggle;
        if (!toggled) {
            NoteGap(startUs);
            ++held_.repeat;
            held_.lastEndUs = std::max(held_.lastEndUs, endUs);
            held_.lastSignalUs = std::max(held_.lastSignalUs, endUs);
            Send(PressEventKind::Repeat, held_.key, held_.repeat, endUs);
            CheckLong(endUs);
            return;
        }
    }
    // Another key, or the same button pressed again (its toggle changed): the held press is over.
    if (holding()) Release(startUs);
    if (waiting_.key >= 0 && waiting_.key != keyIndex) SendWaitingShort(startUs);
    const bool second = waiting_.key == keyIndex;  // still waiting: within the double time
    waiting_ = {};
    held_ = Held{keyIndex, toggle, startUs, endUs, endUs, ReleaseUsOf(keyIndex), 0, false, second};
    Send(PressEventKind::Press, keyIndex, 0, endUs);
    if (second) Send(PressEventKind::Double, keyIndex, 0, endUs);
}

void PressTracker::OnRepeatFrame(uint64_t startUs, uint64_t endUs) {
    OnSilence(startUs);
    if (!holding() || startUs < held_.lastEndUs) return;
    endUs = std::max(endUs, startUs);
    NoteGap(startUs);
    ++held_.repeat;
    held_.lastEndUs = std::max(held_.lastEndUs, endUs);
    held_.lastSignalUs = std::max(held_.lastSignalUs, endUs);
    Send(PressEventKind::Repeat, held_.key, held_.repeat, endUs);
    CheckLong(endUs);
}

void PressTracker::OnSilence(uint64_t nowUs) {
    if (holding()) {
        const uint64_t releaseAt = ReleaseDueUs();
        if (nowUs >= releaseAt) Release(releaseAt);
    }
    if (waiting_.key >= 0) {
        const uint64_t shortAt = std::max(waiting_.lastEndUs + times_.doubleUs, waiting_.releasedUs);
        if (nowUs >= shortAt) SendWaitingShort(shortAt);
    }
}

void PressTracker::Release(uint64_t atUs) {
    const Held released = held_;
    held_ = {};
    Send(PressEventKind::Release, released.key, released.repeat, atUs);
    // A long press, or the second of a double, is already what it will be.
    if (!released.longSent && !released.secondOfDouble)
        waiting_ = Waiting{released.key, released.lastEndUs, atUs};
}

void PressTracker::SendWaitingShort(uint64_t atUs) {
    const int key = waiting_.key;
    waiting_ = {};
    Send(PressEventKind::Short, key, 0, atUs);
}

void PressTracker::CheckLong(uint64_t endUs) {
    if (held_.longSent || endUs - held_.startUs < times_.longUs) return;
    held_.longSent = true;
    Send(PressEventKind::Long, held_.key, held_.repeat, endUs);
}

void PressTracker::Send(PressEventKind kind, int key, unsigned repeat, uint64_t atUs) {
    PressEvent event;
    event.kind = kind;
    event.keyIndex = key;
    event.repeat = repeat;
    event.atUs = atUs;
    event.receiver = receiver_;
    for (PressEventObserver* observer : observers_) observer->OnPressEvent(event);
}

}  // namespace zembrix::capture
