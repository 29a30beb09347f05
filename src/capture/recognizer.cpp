#include "capture/recognizer.h"

#include <cmath>
#include <cstdio>

namespace zembrix::capture {
namespace {

void AppendNumber(std::string& out, uint64_t value) { out += std::to_string(value); }

// The stream's default float format: six significant digits, no trailing zeros.
void AppendPercent(std::string& out, float percent) {
    if (std::isnan(percent)) {
        out += "nan";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(percent));
    out += text;
}

}  // namespace

Recognizer::Recognizer(const model::KeyDatabase& db, const model::ActiveValues& active, DebugLog& debugLog,
                       KeyDispatcher& dispatcher, WindowTimers* timers)
    : db_(db), active_(active), debugLog_(debugLog), dispatcher_(dispatcher), timers_(timers), window_(8192) {}

void Recognizer::RefreshKeys() {
    const uint64_t version = db_.templatesVersion();
    const int32_t tolerance = active_.activeTolerance.load(std::memory_order_relaxed);
    if (keys_ && version == keysVersion_ && tolerance == tolerance_) return;
    if (!keys_ || version != keysVersion_) {
        keys_ = db_.Templates();
        keysVersion_ = version;
    }
    tolerance_ = tolerance;
    const model::KeyTemplates& keys = *keys_;
    ranges_.resize(keys.samples.size());
    rangesExact_ = true;
    for (size_t s = 0; s < keys.samples.size(); ++s) {
        ranges_[s] = MatchRangeFor(keys.samples[s], tolerance);
        rangesExact_ = rangesExact_ && ranges_[s].exact;
    }
    lastRanges_.assign(static_cast<size_t>(keys.keyCount()), MatchRange{0, UINT32_MAX, true});
    for (int k = 0; k < keys.keyCount(); ++k) {
        if (keys.sampleCounts[k] > 0) lastRanges_[k] = ranges_[keys.sampleStarts[k] + keys.sampleCounts[k] - 1];
    }
}

bool Recognizer::KeyMatches(int key) const {
    const model::KeyTemplates& keys = *keys_;
    const size_t count = static_cast<size_t>(keys.sampleCounts[key]);
    const size_t n = window_.Count();
    if (n < count) return false;
    const size_t start = static_cast<size_t>(keys.sampleStarts[key]);
    for (size_t j = count; j-- > 0;) {
        const Duration duration = window_.At(n - count + j);
        const bool matches = rangesExact_ ? ranges_[start + j].Contains(duration)
                                          : DurationMatches(keys.samples[start + j], duration, tolerance_);
        if (!matches) return false;
    }
    return true;
}

int Recognizer::FindKey(Duration newest) const {
    const int keyCount = keys_->keyCount();
    const size_t n = window_.Count();
    const int32_t* counts = keys_->sampleCounts.data();
    for (int k = 0; k < keyCount; ++k) {
        // Most keys fail on their last sample: one integer comparison each.
        if (static_cast<size_t>(counts[k]) > n) continue;
        if (rangesExact_ && !lastRanges_[k].Contains(newest)) continue;
        if (KeyMatches(k)) return k;
    }
    return -1;
}

void Recognizer::AppendDump() {
    trace_ += "dump =  ";
    window_.Walk([this](Duration d) {
        AppendNumber(trace_, d);
        trace_ += "  ";
    });
    trace_ += " \n";
}

bool Recognizer::KeyMatchesLogged(int key, int32_t tolerance) {
    const model::KeyTemplates& keys = *keys_;
    trace_ += "*** Checking for key = ";
    trace_ += keys.names[key];
    trace_ += " ****\n";
    const int32_t count = keys.sampleCounts[key];
    const int64_t n = static_cast<int64_t>(window_.Count());
    if (n < count) return false;
    const int32_t start = keys.sampleStarts[key];
    int32_t matched = 0;
    for (int32_t j = count - 1; j >= 0; --j) {
        const uint32_t sample = keys.samples[start + j];
        const int64_t position = n - count + j;
        const Duration duration = window_.At(static_cast<size_t>(position));
        trace_ += "count = ";
        trace_ += std::to_string(j);
        trace_ += ", key_point = ";
        trace_ += std::to_string(start + j);
        trace_ += " , sample_point = ";
        trace_ += std::to_string(position);
        trace_ += "      ";
        AppendNumber(trace_, sample);
        trace_.append(14, ' ');
        AppendNumber(trace_, duration);
        trace_.append(14, ' ');
        AppendPercent(trace_, DurationPercent(sample, duration));
        trace_.append(13, ' ');
        if (DurationMatches(sample, duration, tolerance)) {
            ++matched;
            trace_ += "\n";
        } else {
            trace_ += " X \n";
            AppendDump();
            return false;
        }
    }
    return matched == count;
}

int Recognizer::FindKeyLogged() {
    for (int k = 0; k < keys_->keyCount(); ++k) {
        if (KeyMatchesLogged(k, tolerance_)) return k;
    }
    return -1;
}

void Recognizer::ApplyRepeatDelay(int key) {
    if (timers_ == nullptr || key >= model::kSlotsPerGroup) return;
    std::optional<model::EntrySlot> slot = db_.SlotCopy(db_.activeGroup(), key);
    if (!slot || slot->repeatDelayEnabled != 1) return;
    repeatLock_.store(1, std::memory_order_release);
    timers_->StartRepeatDelay(active_.activeRepeatDelayMs.load(std::memory_order_relaxed));
}

Recognizer::Outcome Recognizer::ProcessDuration(Duration duration) {
    RefreshKeys();
    window_.Append(duration);
    if (window_.Count() > kWindowLimit) window_.RemoveHead();

    Outcome outcome;
    const bool debug = debugLog_.enabled();
    if (debug) {
        trace_.clear();
        outcome.keyIndex = FindKeyLogged();
    } else {
        outcome.keyIndex = FindKey(duration);
    }

    const bool dispatch = outcome.keyIndex >= 0 && repeatLock_.load(std::memory_order_acquire) == 0;
    if (debug) {
        if (dispatch) trace_ += "############## NEW KEY ############# \n";
        // Written before dispatch so the trace stays in order with anything dispatch may log.
        debugLog_.Write(trace_);
    }
    if (dispatch) {
        dispatcher_.DispatchKey(outcome.keyIndex);
        outcome.dispatched = true;
    }
    if (outcome.keyIndex >= 0) window_.RemoveAll();
    if (dispatch) ApplyRepeatDelay(outcome.keyIndex);
    processed_.fetch_add(1, std::memory_order_acq_rel);
    return outcome;
}

}  // namespace zembrix::capture
