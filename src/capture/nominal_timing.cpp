#include "capture/nominal_timing.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "capture/duration_match.h"
#include "protocols/ir_protocol.h"

namespace zembrix::capture {
namespace {

bool AllMatch(std::span<const Duration> samples, std::span<const Duration> received, int32_t tolerance) {
    if (samples.size() != received.size()) return false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!DurationMatches(samples[i], received[i], tolerance)) return false;
    }
    return true;
}

// Solves the 3×3 system a·x = b (on copies); false when it has no single solution.
bool Solve(const double (&matrix)[3][3], const double (&rhs)[3], double (&x)[3]) {
    double a[3][3];
    double b[3];
    std::copy(&matrix[0][0], &matrix[0][0] + 9, &a[0][0]);
    std::copy(rhs, rhs + 3, b);
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row) {
            if (std::abs(a[row][col]) > std::abs(a[pivot][col])) pivot = row;
        }
        if (std::abs(a[pivot][col]) < 1e-12) return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (int row = col + 1; row < 3; ++row) {
            const double factor = a[row][col] / a[col][col];
            for (int k = col; k < 3; ++k) a[row][k] -= factor * a[col][k];
            b[row] -= factor * b[col];
        }
    }
    for (int row = 2; row >= 0; --row) {
        double sum = b[row];
        for (int k = row + 1; k < 3; ++k) sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
    return true;
}

// The decoders' margins for a header are narrow (NEC's 9 ms mark: ±1.1 ms, where a bit's are half a
// unit), so a press whose header jitter took outside them, its bits all fine, decodes once its
// first mark and space (or, failing that, the whole frame) are stretched or shrunk a little. That
// only proposes a protocol: its frame must still line up with the press within the tolerance, and
// the fit checks every press again.
constexpr double kDecodeScales[] = {1.1, 0.9, 1.2, 0.8};

std::optional<protocols::DecodedFrame> DecodeScaled(protocols::DurationSpan frame) {
    if (std::optional<protocols::DecodedFrame> decoded = protocols::DecodeFrame(frame)) return decoded;
    std::vector<uint32_t> scaled(frame.begin(), frame.end());
    for (size_t stretched : {size_t{2}, frame.size()}) {
        for (double scale : kDecodeScales) {
            for (size_t i = 0; i < std::min(stretched, frame.size()); ++i)
                scaled[i] = static_cast<uint32_t>(std::min(4294967295.0, std::round(frame[i] * scale)));
            if (std::optional<protocols::DecodedFrame> decoded = protocols::DecodeFrame(scaled))
                return decoded;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<Duration> NominalDurations(const std::vector<Duration>& press, int32_t tolerance) {
    std::vector<Duration> nominal(press.size(), 0);
    const std::span<const Duration> signal(press);
    // The frame fitted last: where it ends, its code and its nominal length.
    std::optional<protocols::IrCode> previousCode;
    size_t previousEnd = 0;
    uint64_t previousLength = 0;
    for (protocols::DurationSpan frame : protocols::SplitFrames(signal)) {
        const std::optional<protocols::DecodedFrame> decoded = DecodeScaled(frame);
        if (!decoded || decoded->repeat) continue;
        const std::optional<protocols::Durations> sent = protocols::Encode(decoded->code);
        if (!sent) continue;
        // A protocol may send several frames for one code (Sharp): the one that lines up.
        for (protocols::DurationSpan sentFrame : protocols::SplitFrames(*sent)) {
            if (!AllMatch(sentFrame, frame, tolerance)) continue;
            const size_t offset = static_cast<size_t>(frame.data() - signal.data());
            std::copy(sentFrame.begin(), sentFrame.end(),
                      nominal.begin() + static_cast<std::ptrdiff_t>(offset));
            // A copy of the frame before, one period after its start: the pause is known too.
            const uint32_t period = protocols::FramePeriodOf(decoded->code.protocol);
            if (previousCode == decoded->code && previousEnd + 1 == offset && period > previousLength)
                nominal[previousEnd] = static_cast<Duration>(period - previousLength);
            previousCode = decoded->code;
            previousEnd = offset + sentFrame.size();
            previousLength = std::accumulate(sentFrame.begin(), sentFrame.end(), uint64_t{0});
            break;
        }
    }
    return nominal;
}

std::optional<std::vector<Duration>> FitNominalDurations(const std::vector<std::vector<Duration>>& presses,
                                                         const std::vector<Duration>& nominal,
                                                         int32_t tolerance) {
    // Least squares over (scale, mark offset, space offset), each value's error taken relative to
    // its nominal length, as jitter is.
    double a[3][3] = {};
    double b[3] = {};
    bool kinds[2] = {false, false};
    for (const std::vector<Duration>& press : presses) {
        for (size_t j = 0; j < nominal.size() && j < press.size(); ++j) {
            if (nominal[j] == 0) continue;
            const double n = nominal[j];
            const double weight = 1.0 / (n * n);
            const size_t kind = j % 2;
            kinds[kind] = true;
            const double row[3] = {n, kind == 0 ? 1.0 : 0.0, kind == 1 ? 1.0 : 0.0};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) a[r][c] += weight * row[r] * row[c];
                b[r] += weight * row[r] * press[j];
            }
        }
    }
    if (!kinds[0] && !kinds[1]) return std::nullopt;
    // A kind with no nominal value gets no offset.
    for (int kind = 0; kind < 2; ++kind) {
        if (kinds[kind]) continue;
        a[1 + kind][1 + kind] = 1.0;
        b[1 + kind] = 0.0;
    }
    double x[3] = {1.0, 0.0, 0.0};
    if (!Solve(a, b, x)) {
        // One nominal length per kind does not tell scale from offset: the offsets alone.
        x[0] = 1.0;
        for (int kind = 0; kind < 2; ++kind)
            x[1 + kind] = kinds[kind] ? (b[1 + kind] - a[1 + kind][0]) / a[1 + kind][1 + kind] : 0.0;
    }

    std::vector<Duration> samples(nominal.size(), 0);
    for (size_t j = 0; j < nominal.size(); ++j) {
        if (nominal[j] == 0) continue;
        const double fitted = x[0] * nominal[j] + x[1 + j % 2];
        if (!(fitted >= 1.0 && fitted < 2147483648.0)) return std::nullopt;
        samples[j] = static_cast<Duration>(std::lround(fitted));
        for (const std::vector<Duration>& press : presses) {
            if (!DurationMatches(samples[j], press[j], tolerance)) return std::nullopt;
        }
    }
    return samples;
}

}  // namespace zembrix::capture
