#include "capture/press_learning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "capture/duration_match.h"
#include "capture/nominal_timing.h"
#include "protocols/toggle_bit.h"

namespace zembrix::capture {
namespace {

bool AllAgree(const std::vector<std::vector<Duration>>& presses, const std::vector<Duration>& median,
              int32_t tolerance) {
    for (const std::vector<Duration>& press : presses) {
        for (size_t j = 0; j < median.size(); ++j) {
            if (!DurationMatches(median[j], press[j], tolerance)) return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::vector<Duration>> SplitPresses(const std::vector<Duration>& learningList) {
    std::vector<std::vector<Duration>> presses;
    std::vector<Duration> press;
    for (size_t i = 1; i < learningList.size(); ++i) {
        if (learningList[i] >= kPressGapUs) {
            if (!press.empty()) presses.push_back(std::move(press));
            press.clear();
            continue;
        }
        press.push_back(learningList[i]);
    }
    if (!press.empty()) presses.push_back(std::move(press));
    return presses;
}

std::vector<Duration> MedianOfPresses(const std::vector<std::vector<Duration>>& presses) {
    std::vector<Duration> median;
    if (presses.empty()) return median;
    const size_t count = presses.size();
    std::vector<Duration> column(count);
    for (size_t j = 0; j < presses.front().size(); ++j) {
        for (size_t p = 0; p < count; ++p) column[p] = presses[p][j];
        std::sort(column.begin(), column.end());
        const uint64_t middle = count % 2 == 1
                                    ? column[count / 2]
                                    : (uint64_t{column[count / 2 - 1]} + column[count / 2] + 1) / 2;
        median.push_back(static_cast<Duration>(middle));
    }
    return median;
}

namespace {

Duration MiddleOf(std::vector<Duration>& values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2]
                      : static_cast<Duration>((uint64_t{values[n / 2 - 1]} + values[n / 2] + 1) / 2);
}

// A level's many values (jitter spread evenly, bounded by the presses' agreement): the mean of all
// but the lowest and highest fifth lies nearer the remote's timing than their median.
Duration TrimmedMean(std::vector<Duration>& values) {
    std::sort(values.begin(), values.end());
    const size_t cut = values.size() / 5;
    uint64_t sum = 0;
    for (size_t i = cut; i < values.size() - cut; ++i) sum += values[i];
    const size_t n = values.size() - 2 * cut;
    return static_cast<Duration>((sum + n / 2) / n);
}

using LevelValue = Duration (*)(std::vector<Duration>&);

// Positions of one kind (parity), ordered by their estimated length, cut into levels at the gaps.
// Marks the positions that joined a level in `inLevel`.
void LevelPositions(const std::vector<std::vector<Duration>>& presses, const std::vector<Duration>& estimate,
                    size_t parity, LevelValue levelValue, std::vector<Duration>& levelled,
                    std::vector<bool>& inLevel) {
    std::vector<size_t> positions;
    for (size_t j = parity; j < estimate.size(); j += 2) positions.push_back(j);
    std::sort(positions.begin(), positions.end(),
              [&](size_t a, size_t b) { return estimate[a] < estimate[b]; });
    size_t first = 0;
    for (size_t i = 1; i <= positions.size(); ++i) {
        const bool gap =
            i == positions.size() || uint64_t{estimate[positions[i]]} * 100 >
                                         uint64_t{estimate[positions[i - 1]]} * (100 + kLevelGapPercent);
        if (!gap) continue;
        const Duration low = estimate[positions[first]];
        const Duration high = estimate[positions[i - 1]];
        if (i - first > 1 && uint64_t{high} * 100 <= uint64_t{low} * (100 + kLevelSpanPercent)) {
            std::vector<Duration> values;
            for (size_t k = first; k < i; ++k) {
                for (const std::vector<Duration>& press : presses) values.push_back(press[positions[k]]);
            }
            const Duration level = levelValue(values);
            for (size_t k = first; k < i; ++k) {
                levelled[positions[k]] = level;
                inLevel[positions[k]] = true;
            }
        }
        first = i;
    }
}

// `estimate`: per position, the length that orders the positions into levels and that a position
// in no level keeps; `levelValue` makes a level's one value of all its values.
std::vector<Duration> Levelled(const std::vector<std::vector<Duration>>& presses,
                               const std::vector<Duration>& estimate, LevelValue levelValue,
                               std::vector<bool>& inLevel) {
    std::vector<Duration> levelled = estimate;
    inLevel.assign(estimate.size(), false);
    LevelPositions(presses, estimate, 0, levelValue, levelled, inLevel);
    LevelPositions(presses, estimate, 1, levelValue, levelled, inLevel);
    return levelled;
}

// A position's presses give it only a few values. Their median is often far off the remote's
// timing (a third of the way to the jitter's edge); the middle of their range is nearer for jitter
// spread evenly (two presses give the same as the median), and so sorts positions into their
// levels more surely.
std::vector<Duration> MidRanges(const std::vector<std::vector<Duration>>& presses) {
    std::vector<Duration> middles;
    if (presses.empty()) return middles;
    for (size_t j = 0; j < presses.front().size(); ++j) {
        Duration low = UINT32_MAX;
        Duration high = 0;
        for (const std::vector<Duration>& press : presses) {
            low = std::min(low, press[j]);
            high = std::max(high, press[j]);
        }
        middles.push_back(static_cast<Duration>((uint64_t{low} + high + 1) / 2));
    }
    return middles;
}

}  // namespace

std::vector<Duration> LevelledMedian(const std::vector<std::vector<Duration>>& presses) {
    std::vector<bool> inLevel;
    return Levelled(presses, MedianOfPresses(presses), MiddleOf, inLevel);
}

namespace {

// Puts the fitted protocol timing at the positions where the presses decode (see
// FitNominalDurations); returns the nominal durations, all 0 where nothing was fitted. `samples`
// are the presses' combined values so far.
std::vector<Duration> FitDecodedPositions(const std::vector<std::vector<Duration>>& presses,
                                          std::vector<Duration>& samples, int32_t tolerance) {
    // The combined values are nearest the remote's timing; where a decoder's margins for a header
    // still miss them, one of the presses may fall inside.
    std::vector<Duration> nominal = NominalDurations(samples, tolerance);
    for (const std::vector<Duration>& press : presses) {
        if (std::find(nominal.begin(), nominal.end(), 0u) == nominal.end()) break;
        const std::vector<Duration> more = NominalDurations(press, tolerance);
        for (size_t j = 0; j < nominal.size(); ++j) {
            if (nominal[j] == 0) nominal[j] = more[j];
        }
    }
    const std::optional<std::vector<Duration>> fitted = FitNominalDurations(presses, nominal, tolerance);
    if (!fitted) {
        nominal.assign(samples.size(), 0);
        return nominal;
    }
    for (size_t j = 0; j < samples.size(); ++j) {
        if (nominal[j] != 0) samples[j] = (*fitted)[j];
    }
    return nominal;
}

// How far one press lies from another: the sum of the durations' relative differences; a press of
// another length is as far as can be.
double Farness(const std::vector<Duration>& press, const std::vector<Duration>& other) {
    if (press.size() != other.size()) return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (size_t j = 0; j < press.size(); ++j) {
        const double a = std::max<Duration>(press[j], 1);
        const double b = std::max<Duration>(other[j], 1);
        sum += std::abs(a - b) / std::max(a, b);
    }
    return sum;
}

}  // namespace

std::vector<Duration> LearnedSamples(const std::vector<std::vector<Duration>>& presses, int32_t tolerance) {
    std::vector<bool> inLevel;
    std::vector<Duration> samples = Levelled(presses, MidRanges(presses), TrimmedMean, inLevel);
    if (presses.empty()) return samples;
    FitDecodedPositions(presses, samples, tolerance);
    return samples;
}

LearnedCode LearnFromPresses(const std::vector<std::vector<Duration>>& presses,
                             const PressLearningRules& rules) {
    LearnedCode learned;
    // A lone mark is a flash, unless nothing else came.
    auto isFlash = [](const std::vector<Duration>& press) { return press.size() == 1; };
    const bool someCode = std::any_of(presses.begin(), presses.end(),
                                      [&](const std::vector<Duration>& press) { return !isFlash(press); });
    auto counts = [&](const std::vector<Duration>& press) {
        return !(rules.cleanUp && someCode && isFlash(press));
    };

    // A frame no reader knows may still come several times in every short press: when each of
    // several presses shows at least n copies of it in a row, a press sends n.
    CleanUpRules cleanUp{rules.tolerance, rules.reader};
    if (rules.cleanUp) {
        int fewestCopies = 0;
        int pressesSeen = 0;
        for (size_t p = 0; p < presses.size() && pressesSeen < kPressesToLearn; ++p) {
            if (!counts(presses[p])) continue;
            const CleanedSignal cleaned = CleanUpSignal(presses[p], cleanUp);
            if (cleaned.copiesKnown) continue;
            fewestCopies = pressesSeen == 0 ? cleaned.codeCopies : std::min(fewestCopies, cleaned.codeCopies);
            ++pressesSeen;
        }
        if (pressesSeen > 1) cleanUp.copiesPerPress = fewestCopies;
    }

    std::vector<std::vector<Duration>> accepted;
    for (const std::vector<Duration>& press : presses) {
        if (!counts(press)) {
            learned.outcomes.push_back(PressOutcome::kFlash);
            continue;
        }
        if (static_cast<int>(accepted.size()) == kPressesToLearn) {
            learned.outcomes.push_back(PressOutcome::kSurplus);
            continue;
        }
        std::vector<Duration> code = rules.cleanUp ? CleanUpSignal(press, cleanUp).samples : press;
        if (!accepted.empty()) {
            // An RC5 or RC6 button flips its toggle bit at every press: a press that lies nearer the
            // first one with its toggle flipped is the same button's other toggle.
            if (std::optional<std::vector<Duration>> toggled = protocols::WithToggleFlipped(code);
                toggled && Farness(*toggled, accepted.front()) < Farness(code, accepted.front()))
                code = std::move(*toggled);
            if (code.size() != accepted.front().size()) {
                learned.outcomes.push_back(PressOutcome::kDiffers);
                continue;
            }
            accepted.push_back(std::move(code));
            if (!AllAgree(accepted, MedianOfPresses(accepted), rules.tolerance)) {
                accepted.pop_back();
                learned.outcomes.push_back(PressOutcome::kDiffers);
                continue;
            }
        } else {
            accepted.push_back(std::move(code));
        }
        learned.outcomes.push_back(PressOutcome::kAccepted);
    }
    learned.accepted = static_cast<int>(accepted.size());
    if (accepted.size() > 1) {
        learned.samples = LearnedSamples(accepted, rules.tolerance);
    } else if (accepted.size() == 1) {
        learned.samples = accepted.front();
        if (rules.cleanUp) FitDecodedPositions(accepted, learned.samples, rules.tolerance);
    }
    return learned;
}

}  // namespace zembrix::capture
