#include "capture/signal_cleanup.h"

#include <algorithm>

#include "capture/duration_match.h"

namespace zembrix::capture {
namespace {

// Durations [begin, end) of the capture; marks at even offsets from the capture's start.
struct Frame {
    size_t begin = 0;
    size_t end = 0;

    size_t size() const { return end - begin; }
    int marks() const { return static_cast<int>((size() + 1) / 2); }
};

// Frames split at spaces of at least kFramePauseUs, and at shorter pauses (down to
// kConfirmedFramePauseUs) that follow what the reader knows as a whole code frame: a long Sony
// frame leaves as little as 6.6 ms of its 45 ms period. A pause at the very end makes no frame.
std::vector<Frame> SplitFrames(const std::vector<Duration>& capture, const FrameReader& reader) {
    std::vector<Frame> frames;
    size_t begin = 0;
    for (size_t i = 1; i < capture.size(); i += 2) {
        const bool pause = capture[i] >= kFramePauseUs ||
                           (capture[i] >= kConfirmedFramePauseUs &&
                            reader.Read(capture.data() + begin, i - begin).role == FrameRole::kCode);
        if (pause) {
            frames.push_back({begin, i});
            begin = i + 1;
        }
    }
    if (begin < capture.size()) frames.push_back({begin, capture.size()});
    return frames;
}

bool Near(Duration nominal, Duration received) {
    return DurationMatches(nominal, received, CommonFrameShapes::kShapeTolerance);
}

// Does `copy` match the last copy.size() durations of `original`? Equal sizes: a whole copy.
bool MatchesEnd(const std::vector<Duration>& capture, const Frame& original, const Frame& copy,
                int32_t tolerance) {
    if (copy.size() > original.size()) return false;
    const size_t offset = original.end - copy.size();
    for (size_t j = 0; j < copy.size(); ++j) {
        if (!DurationMatches(capture[offset + j], capture[copy.begin + j], tolerance)) return false;
    }
    return true;
}

}  // namespace

FrameReading CommonFrameShapes::Read(const Duration* frame, size_t count) const {
    if (count == 3 && Near(kNecHeaderMarkUs, frame[0]) && Near(kNecRepeatSpaceUs, frame[1]) &&
        Near(kNecBitMarkUs, frame[2]))
        return {FrameRole::kRepeat, 0};
    // Sony sends 12, 15 or 20 bits after its header, each a mark of one or two units, spaced by one.
    const bool sonyLength = count == 2 * 12 + 1 || count == 2 * 15 + 1 || count == 2 * 20 + 1;
    if (sonyLength && Near(kSonyHeaderMarkUs, frame[0])) {
        for (size_t i = 1; i < count; ++i) {
            const bool fits = i % 2 == 1 ? Near(kSonyUnitUs, frame[i])
                                         : Near(kSonyUnitUs, frame[i]) || Near(2 * kSonyUnitUs, frame[i]);
            if (!fits) return {};
        }
        return {FrameRole::kCode, kSonyFramesPerPress};
    }
    return {};
}

CleanedSignal CleanUpSignal(const std::vector<Duration>& capture, const CleanUpRules& rules) {
    CleanedSignal cleaned;
    const CommonFrameShapes commonShapes;
    const FrameReader& reader = rules.reader != nullptr ? *rules.reader : commonShapes;
    const std::vector<Frame> frames = SplitFrames(capture, reader);
    if (frames.empty()) return cleaned;
    std::vector<FrameReading> readings;
    for (const Frame& frame : frames)
        readings.push_back(reader.Read(capture.data() + frame.begin, frame.size()));
    auto isShortOrRepeat = [&](size_t f) {
        return readings[f].role == FrameRole::kRepeat ||
               (readings[f].role != FrameRole::kCode && frames[f].marks() <= kShortFrameMarks);
    };

    // The code starts at the first frame that is not a flash or a repeat marker; failing that, at
    // the frame with the most marks.
    size_t code = frames.size();
    for (size_t f = 0; f < frames.size() && code == frames.size(); ++f) {
        if (!isShortOrRepeat(f)) code = f;
    }
    cleaned.codeFound = code < frames.size();
    if (!cleaned.codeFound) {
        code = 0;
        for (size_t f = 1; f < frames.size(); ++f) {
            if (frames[f].marks() > frames[code].marks()) code = f;
        }
    }

    // After the code: other frames stay (a protocol may send two different frames), until a repeat
    // marker, a copy beyond what a short press sends, or a repeat of a kept frame (whole, or
    // without its header) shows that the button was still held.
    cleaned.copiesKnown = readings[code].framesPerPress > 0;
    const int copiesPerPress =
        cleaned.copiesKnown ? readings[code].framesPerPress : std::max(1, rules.copiesPerPress);
    cleaned.codeCopies = 1;
    for (size_t f = code + 1; f < frames.size() && frames[f].size() == frames[code].size() &&
                              MatchesEnd(capture, frames[code], frames[f], rules.tolerance);
         ++f)
        ++cleaned.codeCopies;
    int codeCopies = 1;
    size_t last = code;
    std::vector<size_t> kept = {code};
    for (size_t f = code + 1; f < frames.size() && cleaned.codeFound; ++f) {
        if (isShortOrRepeat(f)) break;
        if (frames[f].size() == frames[code].size() &&
            MatchesEnd(capture, frames[code], frames[f], rules.tolerance)) {
            if (codeCopies == copiesPerPress) break;
            ++codeCopies;
            last = f;
            continue;
        }
        bool repeated = false;
        for (size_t k : kept)
            repeated = repeated || MatchesEnd(capture, frames[k], frames[f], rules.tolerance);
        if (repeated) break;
        kept.push_back(f);
        last = f;
    }

    const size_t begin = frames[code].begin;
    const size_t end = frames[last].end;
    cleaned.samples.assign(capture.begin() + static_cast<std::ptrdiff_t>(begin),
                           capture.begin() + static_cast<std::ptrdiff_t>(end));
    cleaned.droppedBefore = begin;
    cleaned.droppedAfter = capture.size() - end;
    return cleaned;
}

}  // namespace zembrix::capture
