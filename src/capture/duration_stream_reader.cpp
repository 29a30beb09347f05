#include "capture/duration_stream_reader.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zembrix::capture {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void DurationStreamReader::StartWord() {
    inWord_ = true;
    numeric_ = true;
    value_ = 0;
    wordLength_ = 0;
}

void DurationStreamReader::AddToWord(char c) {
    if (wordLength_ < sizeof prefix_) prefix_[wordLength_] = c;
    ++wordLength_;
    if (numeric_ && c >= '0' && c <= '9') {
        value_ = value_ * 10 + static_cast<uint64_t>(c - '0');
        if (value_ > UINT32_MAX) numeric_ = false;
    } else {
        numeric_ = false;
    }
}

// True when the finished word was a duration.
bool DurationStreamReader::FinishWord(Duration& duration) {
    inWord_ = false;
    if (numeric_) {
        duration = static_cast<Duration>(value_);
        ++durationsRead_;
        return true;
    }
    std::string_view word(prefix_, wordLength_ <= sizeof prefix_ ? wordLength_ : 0);
    if (word != "pulse" && word != "space" && word != "timeout") ++skippedWords_;
    return false;
}

DurationStreamReader::Status DurationStreamReader::Next(Duration& duration) {
    for (;;) {
        if (pos_ == length_) {
            if (atEnd_) return Status::kEnd;
            ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0) return errno == EINTR ? Status::kInterrupted : Status::kError;
            pos_ = 0;
            length_ = static_cast<size_t>(got);
            if (got == 0) {
                atEnd_ = true;
                if (inWord_ && FinishWord(duration)) return Status::kDuration;
                return Status::kEnd;
            }
        }
        while (pos_ < length_) {
            const char c = buffer_[pos_++];
            if (inComment_) {
                inComment_ = c != '\n';
                continue;
            }
            if (c == '#' || IsSpace(c)) {
                inComment_ = c == '#';
                if (inWord_ && FinishWord(duration)) return Status::kDuration;
                continue;
            }
            if (!inWord_) StartWord();
            AddToWord(c);
        }
    }
}

}  // namespace zembrix::capture
