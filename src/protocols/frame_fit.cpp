#include "protocols/frame_fit.h"

#include <algorithm>
#include <cmath>

namespace zembrix::protocols {
namespace {

// A frame this far off its protocol's timing is another protocol's frame or noise: jitter of ±10 %
// and a receiver's skew stay well below it, another protocol's unit well above.
constexpr double kMaxMisfit = 0.3;
// No single duration may be further off than this, relative: the leader too must be the protocol's
// (Sony's 600 µs header space is not RC6's 888 µs, though within Sony's margin of a half unit).
constexpr double kMaxDurationOff = 0.4;
// A remote's clock may run a little fast or slow; a fifth is more than any runs.
constexpr double kLengthMargin = 0.2;
// Receivers lengthen marks and shorten spaces by up to about 150 µs. A frame read with a longer
// unit than its own can look like a larger skew (Sony's 1200/600 µs bits as RC5's 889/889).
constexpr double kMaxSkewUs = 200;

struct Deviation {
    double skew = 0;       // µs the marks are longer and the spaces shorter, on average
    double meanOff = 1;    // each duration's distance from its nominal, skew taken out, relative
    double worstOff = 1;   // the largest of those
    double lengthOff = 1;  // the whole frame's, relative
};

Deviation Measure(DurationSpan frame, DurationSpan nominal) {
    Deviation deviation;
    if (frame.size() != nominal.size() || frame.empty()) return deviation;
    double skewSum = 0;
    double length = 0;
    double nominalLength = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        if (nominal[i] == 0) return deviation;
        const double off = static_cast<double>(frame[i]) - static_cast<double>(nominal[i]);
        skewSum += i % 2 == 0 ? off : -off;
        length += frame[i];
        nominalLength += nominal[i];
    }
    deviation.skew = skewSum / static_cast<double>(frame.size());
    deviation.lengthOff = std::abs(length - nominalLength) / nominalLength;
    double sum = 0;
    deviation.worstOff = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        const double expected =
            static_cast<double>(nominal[i]) + (i % 2 == 0 ? deviation.skew : -deviation.skew);
        const double off =
            std::abs(static_cast<double>(frame[i]) - expected) / static_cast<double>(nominal[i]);
        sum += off;
        deviation.worstOff = std::max(deviation.worstOff, off);
    }
    deviation.meanOff = sum / static_cast<double>(frame.size());
    return deviation;
}

}  // namespace

std::optional<double> Misfit(DurationSpan frame, DurationSpan nominal) {
    const Deviation deviation = Measure(frame, nominal);
    // Jitter evens out over a frame; a unit a few percent off (Pioneer's against NEC's) does not.
    const double misfit = deviation.meanOff + deviation.lengthOff;
    if (deviation.lengthOff > kLengthMargin || std::abs(deviation.skew) > kMaxSkewUs ||
        deviation.worstOff > kMaxDurationOff || misfit > kMaxMisfit)
        return std::nullopt;
    return misfit;
}

}  // namespace zembrix::protocols
