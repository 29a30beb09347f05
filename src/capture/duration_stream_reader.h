#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "capture/duration_list.h"

namespace zembrix::capture {

// Reads a recorded duration stream incrementally from a file descriptor (a file or a named pipe
// that another program feeds): durations in µs as decimal integers separated by white space; the
// words "pulse", "space" and "timeout" are skipped so that mode2-style captures work, "#" starts a
// comment to the end of the line, and any other word (or a number beyond 32 bits) is skipped and
// counted. Memory stays bounded whatever the input: no word is ever stored whole.
class DurationStreamReader {
  public:
    enum class Status { kDuration, kEnd, kInterrupted, kError };

    // `fd` is not owned.
    explicit DurationStreamReader(int fd) : fd_(fd) {}

    // kInterrupted: a read was interrupted (see thread_wake.h); call again to go on.
    Status Next(Duration& duration);

    uint64_t durationsRead() const { return durationsRead_; }
    uint64_t skippedWords() const { return skippedWords_; }

  private:
    enum class Word { kNone, kNumber, kKeyword, kOther };

    bool FinishWord(Duration& duration);
    void StartWord();
    void AddToWord(char c);

    int fd_;
    std::array<char, 65536> buffer_{};
    size_t length_ = 0;
    size_t pos_ = 0;
    bool atEnd_ = false;

    bool inWord_ = false;
    bool inComment_ = false;
    bool numeric_ = true;
    uint64_t value_ = 0;
    size_t wordLength_ = 0;
    char prefix_[8] = {};

    uint64_t durationsRead_ = 0;
    uint64_t skippedWords_ = 0;
};

}  // namespace zembrix::capture
