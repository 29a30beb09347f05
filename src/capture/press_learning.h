#pragma once

#include <cstdint>
#include <vector>

#include "capture/duration_list.h"
#include "capture/signal_cleanup.h"

namespace zembrix::capture {

// Learning from up to three presses of one button: each press cleaned up, the presses compared,
// and the key's samples their median, so that one unlucky press does not become the template.

// A silence this long ends a press: longer than any remote's pause between the frames of one held
// button, shorter than a person takes to press again.
constexpr Duration kPressGapUs = 250000;
constexpr int kPressesToLearn = 3;
constexpr const char* kPressesDifferMessage = "The presses differ; press again";

// The presses in a learning list: its first duration left out (it measures the time since an
// earlier, unrelated edge), the rest cut at every silence of at least kPressGapUs. The silences
// belong to no press.
std::vector<std::vector<Duration>> SplitPresses(const std::vector<Duration>& learningList);

struct PressLearningRules {
    bool cleanUp = true;                  // "Clean Up Learned Signals"; off, each press is taken as it came
    int32_t tolerance = 35;               // presses agree when each duration matches the median within it
    const FrameReader* reader = nullptr;  // for the clean-up; nullptr: CommonFrameShapes
};

enum class PressOutcome {
    kAccepted,
    kDiffers,  // does not agree with the presses accepted before it: left out
    kFlash,    // a lone mark with silence around it (clean-up on, another press has a code)
    kSurplus,  // came after kPressesToLearn presses were accepted
};

struct LearnedCode {
    std::vector<Duration> samples;       // the median of the accepted presses
    std::vector<PressOutcome> outcomes;  // one per press, in order
    int accepted = 0;
};

// The code learned from `presses` (each as SplitPresses gives it). The first press with a code is
// accepted; each later one joins when, after clean-up, it has as many durations and every press's
// durations match the median of all of them. The samples are one press as it is (with clean-up
// on, its decoded frames at the protocol's timing fitted to it, as for several), or the
// LearnedSamples of several. A code frame that the clean-up's reader does not know keeps as many
// copies as every one of several presses shows (one for a single press). No presses: no samples.
LearnedCode LearnFromPresses(const std::vector<std::vector<Duration>>& presses,
                             const PressLearningRules& rules);

// Two neighbouring durations of one kind (marks, or spaces) belong to one level unless the longer
// is more than this much longer; a level spans at most kLevelSpanPercent, or it is not taken as one.
constexpr int kLevelGapPercent = 6;
constexpr int kLevelSpanPercent = 40;

// A code repeats a few lengths (a bit's mark, a 0's space, a 1's space). Three presses give each
// position only three values, but each level dozens: the positions whose medians form one level
// (see kLevelGapPercent) take the median of all the presses' values at those positions, so that the
// template sits where the remote's timing is rather than where three presses happened to fall.
// Marks and spaces are levelled apart; positions in no clear level keep their median.
std::vector<Duration> LevelledMedian(const std::vector<std::vector<Duration>>& presses);

// The samples learned from several aligned presses: where they decode with a known protocol, its
// timing fitted to all their values (see FitNominalDurations); elsewhere (pauses between frames,
// frames no protocol knows) levels as in LevelledMedian, found from the middle of each position's
// range of values instead of its median, which for evenly spread jitter is nearer the remote's
// timing; a position in no level keeps that middle, and a level takes the mean of its values
// without the lowest and highest fifth.
std::vector<Duration> LearnedSamples(const std::vector<std::vector<Duration>>& presses, int32_t tolerance);

// Per position, the middle value of the presses (the mean of the two middle ones for an even
// number). All presses have the same length; none gives an empty result.
std::vector<Duration> MedianOfPresses(const std::vector<std::vector<Duration>>& presses);

}  // namespace zembrix::capture
