#include "capture/duration_stream_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace zembrix::capture {
namespace {

struct ReadResult {
    std::vector<Duration> durations;
    uint64_t skipped = 0;
};

// Feeds `text` through a pipe in pieces of `piece` bytes, so that words and comments straddle
// the reader's reads.
ReadResult ReadThroughPipe(const std::string& text, size_t piece) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        for (size_t at = 0; at < text.size(); at += piece)
            ::write(fds[1], text.data() + at, std::min(piece, text.size() - at));
        ::close(fds[1]);
    });
    DurationStreamReader reader(fds[0]);
    ReadResult result;
    Duration d = 0;
    DurationStreamReader::Status status;
    while ((status = reader.Next(d)) != DurationStreamReader::Status::kEnd) {
        if (status != DurationStreamReader::Status::kDuration) break;
        result.durations.push_back(d);
    }
    writer.join();
    ::close(fds[0]);
    result.skipped = reader.skippedWords();
    EXPECT_EQ(reader.durationsRead(), result.durations.size());
    return result;
}

TEST(DurationStreamReaderTest, ReadsNumbersAndSkipsModeWordsCommentsAndOtherWords) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Duration> durations;
        uint64_t skipped;
    };
    const Case cases[] = {
        {"plain", "560 1690\t560\r\n9000", {560, 1690, 560, 9000}, 0},
        {"mode2",
         "space 16777215\npulse 9024\nspace 4460\ntimeout 120000\n",
         {16777215, 9024, 4460, 120000},
         0},
        {"comments", "# header 1 2 3\n560 # 999 trailing\n#\n1690#glued\n", {560, 1690}, 0},
        {"other words",
         "560 carrier 38000 -5 +7 12ab pulses 4294967295 4294967296\n",
         {560, 38000, 4294967295u},
         6},
        {"empty", "", {}, 0},
        {"only blanks", " \n\t \r\n", {}, 0},
        {"no final line end", "1 2 3", {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", pieces of " << piece);
            ReadResult result = ReadThroughPipe(c.text, piece);
            EXPECT_EQ(result.durations, c.durations);
            EXPECT_EQ(result.skipped, c.skipped);
        }
    }
}

TEST(DurationStreamReaderTest, AWordOfAnyLengthIsSkippedWithoutBeingKept) {
    const std::string text = "1 " + std::string(300000, 'x') + " " + std::string(200000, '7') + " 2";
    ReadResult result = ReadThroughPipe(text, 65536);
    EXPECT_EQ(result.durations, (std::vector<Duration>{1, 2}));
    EXPECT_EQ(result.skipped, 2u);
}

}  // namespace
}  // namespace zembrix::capture
