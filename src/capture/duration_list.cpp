#include "capture/duration_list.h"

#include <bit>
#include <new>
#include <utility>

namespace zembrix::capture {

DurationList::Buffer DurationList::Allocate(size_t capacity) {
    auto* memory = static_cast<Duration*>(std::calloc(capacity, sizeof(Duration)));
    if (memory == nullptr) throw std::bad_alloc();
    return Buffer(memory);
}

DurationList::DurationList(size_t initialCapacity)
    : capacity_(std::bit_ceil(initialCapacity < 2 ? size_t{2} : initialCapacity)),
      buffer_(Allocate(capacity_)),
      mask_(capacity_ - 1) {}

void DurationList::Append(Duration duration) {
    if (count_ == capacity_) Grow();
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
    Buffer larger = Allocate(capacity_ * 2);
    for (size_t i = 0; i < count_; ++i) larger[i] = At(i);
    buffer_ = std::move(larger);
    capacity_ *= 2;
    mask_ = capacity_ - 1;
    head_ = 0;
}

}  // namespace zembrix::capture
