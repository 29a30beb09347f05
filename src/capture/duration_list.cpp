#include "capture/duration_list.h"

#include <bit>

namespace zembrix::capture {

DurationList::DurationList(size_t initialCapacity)
    : buffer_(std::bit_ceil(initialCapacity < 2 ? size_t{2} : initialCapacity)), mask_(buffer_.size() - 1) {}

void DurationList::Append(Duration duration) {
    if (count_ == buffer_.size()) Grow();
    buffer_[(head_ + count_) & mask_] = duration;
    ++count_;
}

void DurationList::RemoveHead() {
    if (count_ == 0) return;
    head_ = (head_ + 1) & mask_;
    --count_;
}

std::vector<Duration> DurationList::ToVector() const {
    std::vector<Duration> result;
    result.reserve(count_);
    Walk([&](Duration d) { result.push_back(d); });
    return result;
}

void DurationList::Grow() {
    std::vector<Duration> larger(buffer_.size() * 2);
    for (size_t i = 0; i < count_; ++i) larger[i] = At(i);
    buffer_.swap(larger);
    mask_ = buffer_.size() - 1;
    head_ = 0;
}

}  // namespace zembrix::capture
