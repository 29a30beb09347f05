#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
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
        return start + count <= capacity_ ? buffer_.get() + start : nullptr;
    }

    template <typename Visit>
    void Walk(Visit visit) const {
        for (size_t i = 0; i < count_; ++i) visit(At(i));
    }
    std::vector<Duration> ToVector() const;

  private:
    struct Free {
        void operator()(Duration* p) const { std::free(p); }
    };
    // Zeroed by calloc: a large ring's pages are the system's fresh zero pages until written, so
    // a ring sized for the worst burst costs memory only as far as durations ever fill it.
    using Buffer = std::unique_ptr<Duration[], Free>;
    static Buffer Allocate(size_t capacity);
    void Grow();

    size_t capacity_;  // a power of two
    Buffer buffer_;
    size_t mask_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace zembrix::capture
