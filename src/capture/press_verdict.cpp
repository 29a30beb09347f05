/*
 * Judges one recorded press. JudgePress feeds each duration of the press to a private Recognizer
 * whose dispatcher drops every key, then signals silence so a waiting candidate can fire,
 * recording the keys fired and where the first code ended. Only if nothing fired does
 * FindClosestKey line up each key that has samples against the press and keep the placement with
 * the fewest durations outside their bands.
 */
#include "capture/press_verdict.h"

#include <algorithm>

#include "capture/debug_log.h"
#include "capture/duration_match.h"
#include "capture/key_dispatcher.h"
#include "capture/recognizer.h"

namespace zembrix::capture {
namespace {

// Swallows every key the recognizer fires, so judging a press never acts on one.
class SilentDispatcher : public KeyDispatcher {
  public:
    void DispatchKey(int) override {}
};

// The press's durations outside the bands of the key's samples, with the key's code lined up to
// end at press[end - 1]; samples that find no duration of the press (before its start) count too.
size_t OutsideBandEndingAt(const std::vector<Duration>& press, size_t end, const uint32_t* samples,
                           size_t count, int32_t tolerance) {
    // E.g. count 5, end 3: samples 0 and 1 fall before the press, so outside starts at 2 and
    // samples 2..4 meet press[0..2].
    size_t outside = count > end ? count - end : 0;
    for (size_t j = outside; j < count; ++j) {
        if (!DurationMatches(samples[j], press[end - count + j], tolerance)) ++outside;
    }
    return outside;
}

// A press shorter than the key, lined up at sample `offset`: the samples it does not reach count.
size_t OutsideBandFrom(const std::vector<Duration>& press, size_t offset, const uint32_t* samples,
                       size_t count, int32_t tolerance) {
    // E.g. a press of 2 against a key of 5: the 3 samples it never reaches count from the start.
    size_t outside = count - press.size();
    for (size_t i = 0; i < press.size(); ++i) {
        if (!DurationMatches(samples[offset + i], press[i], tolerance)) ++outside;
    }
    return outside;
}

void FindClosestKey(const std::vector<Duration>& press, const model::KeyTemplates& keys, int32_t tolerance,
                    PressVerdict& verdict) {
    auto consider = [&verdict](int key, size_t end, size_t outside) {
        // A strict improvement is needed, so on a tie the earlier key, then the earlier placement,
        // stays.
        if (verdict.closestKey >= 0 && outside >= verdict.outsideBand) return;
        verdict.closestKey = key;
        verdict.closestEnd = end;
        verdict.outsideBand = outside;
    };
    for (int k = 0; k < keys.keyCount(); ++k) {
        const size_t count = static_cast<size_t>(keys.sampleCounts[k]);
        if (count == 0) continue;
        const uint32_t* samples = keys.samples.data() + keys.sampleStarts[k];
        if (press.size() >= count) {
            for (size_t end = count; end <= press.size(); ++end)
                consider(k, end, OutsideBandEndingAt(press, end, samples, count, tolerance));
        } else {
            for (size_t offset = 0; offset + press.size() <= count; ++offset)
                consider(k, press.size(), OutsideBandFrom(press, offset, samples, count, tolerance));
        }
    }
}

}  // namespace

PressVerdict JudgePress(const std::vector<Duration>& press, const model::KeyDatabase& db,
                        const model::ActiveValues& active) {
    PressVerdict verdict;
    // The atomics are copied into a local snapshot that the recognizer reads.
    model::ActiveValues values;
    values.activeTolerance = active.activeTolerance.load();
    values.activeEndOfCodeFraming = active.activeEndOfCodeFraming.load();
    DebugLog quiet;
    SilentDispatcher dispatcher;
    Recognizer recognizer(db, values, quiet, dispatcher, nullptr);
    auto note = [&verdict](const Recognizer::Outcome& outcome) {
        if (outcome.keyIndex < 0) return;
        if (verdict.recognised.empty()) verdict.firstCodeEnd = static_cast<size_t>(outcome.codeEnd);
        verdict.recognised.push_back(outcome.keyIndex);
    };
    for (Duration duration : press) note(recognizer.ProcessDuration(duration));
    // Silence lets a candidate that was still waiting for more durations or a pause fire.
    note(recognizer.OnSilence());
    if (!verdict.Recognised()) FindClosestKey(press, *db.Templates(), values.activeTolerance.load(), verdict);
    return verdict;
}

}  // namespace zembrix::capture
