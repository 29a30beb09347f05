#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/duration_list.h"

namespace zembrix::capture {

// A capture as a user makes it while learning holds more than the code: a stray flash before it
// (sunlight, a lamp, another remote) and, when the button was held a little too long, repeat
// frames after it. A key learned with them never matches an ordinary press. The clean-up keeps
// the code: the capture is cut into frames at pauses, and what comes before the code's first frame
// and the repeats after it are dropped.

// The shortest pause between two frames; recognition also takes it as the end of a code.
constexpr Duration kFramePauseUs = 10000;
// A shorter space ends a frame only where the durations before it read as a code frame.
constexpr Duration kConfirmedFramePauseUs = 5000;
// A frame of this many marks or fewer is a flash before the code, or a repeat marker after it:
// no remote's code is that short.
constexpr int kShortFrameMarks = 2;

// What a frame is to a reader that knows its protocol.
enum class FrameRole {
    kUnknown,
    kCode,    // a frame that carries a code
    kRepeat,  // a protocol's "still held" frame
};

struct FrameReading {
    FrameRole role = FrameRole::kUnknown;
    // For a code frame: how many copies of it one short press sends; 0 when not known (one).
    int framesPerPress = 0;
};

// Tells what one frame is, from its durations (a mark first and last). The clean-up asks it
// before falling back to the frames' shapes; a protocol decoder can stand in for CommonFrameShapes.
class FrameReader {
  public:
    virtual ~FrameReader() = default;
    virtual FrameReading Read(const Duration* frame, size_t count) const = 0;
};

// The few frames that matter to the clean-up, known by their timing: NEC's repeat frame, and
// Sony's code frames, of which a short press sends three.
class CommonFrameShapes : public FrameReader {
  public:
    static constexpr Duration kNecHeaderMarkUs = 9000;
    static constexpr Duration kNecRepeatSpaceUs = 2250;
    static constexpr Duration kNecBitMarkUs = 560;
    static constexpr Duration kSonyHeaderMarkUs = 2400;
    static constexpr Duration kSonyUnitUs = 600;  // a space, a 0 mark; a 1 mark is two units
    static constexpr int kSonyFramesPerPress = 3;
    // How far a received duration may be from the nominal one, in percent of it.
    static constexpr int32_t kShapeTolerance = 35;

    FrameReading Read(const Duration* frame, size_t count) const override;
};

struct CleanUpRules {
    // Two frames are copies when each duration of the one matches the other's within it.
    int32_t tolerance = 35;
    // nullptr: CommonFrameShapes.
    const FrameReader* reader = nullptr;
    // Copies of the code frame a short press sends, for a frame the reader does not know (0: one).
    // Learning from several presses finds it out (see LearnFromPresses).
    int copiesPerPress = 0;
};

struct CleanedSignal {
    std::vector<Duration> samples;  // the code: a mark first and last
    size_t droppedBefore = 0;       // durations before the code (flashes and their pauses)
    size_t droppedAfter = 0;        // repeat frames, extra copies and the pauses before them
    // A frame longer than a flash or a repeat marker was found; false when the capture is nothing but
    // such short frames (then the one with the most marks is taken as the code).
    bool codeFound = false;
    // Whole copies of the code frame that follow one another from the code on, the code included,
    // whether kept or not; and whether the reader knew how many a short press sends.
    int codeCopies = 0;
    bool copiesKnown = false;
};

// `capture` starts with the code's first mark (the time since an earlier, unrelated edge already
// left out). A capture without frames (empty) comes back empty.
CleanedSignal CleanUpSignal(const std::vector<Duration>& capture, const CleanUpRules& rules);

}  // namespace zembrix::capture
