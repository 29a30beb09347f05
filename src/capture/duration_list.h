#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zembrix::capture {

using Duration = uint32_t;

// First-in first-out list of durations: a ring buffer that only grows, so that appending in the
// steady state never allocates. Not synchronised: each owner guards it with its own lock.
class DurationList {
  public:
    explicit DurationList(size_t initialCapacity = 256);

    void Append(Duration duration);
    // Removes the oldest duration; does nothing when empty.
    void RemoveHead();
    Duration Head() const { return buffer_[head_]; }
    void RemoveAll() {
        head_ = 0;
        count_ = 0;
    }
    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // i counted from the oldest (0) to the newest (Count() - 1).
    Duration At(size_t i) const { return buffer_[(head_ + i) & mask_]; }

    // The newest `count` durations (count <= Count()) as one array, oldest first, when they lie
    // contiguously in the ring; nullptr when they wrap around its end.
    const Duration* NewestContiguous(size_t count) const {
        const size_t start = (head_ + count_ - count) & mask_;
        return start + count <= buffer_.size() ? buffer_.data() + start : nullptr;
    }

    template <typename Visit>
    void Walk(Visit visit) const {
        for (size_t i = 0; i < count_; ++i) visit(At(i));
    }
    std::vector<Duration> ToVector() const;

  private:
    void Grow();

    std::vector<Duration> buffer_;  // capacity is a power of two
    size_t mask_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace zembrix::capture
