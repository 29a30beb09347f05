#include "capture/recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// A receiver's bias (marks lengthened, spaces shortened by some tens of µs) is a large share of a
// short duration: with framing, a duration also matches within kFramingSlackUs of the sample.
void WidenBySlack(uint32_t sample, MatchRange& range) {
    if (!range.exact || range.low > range.high) return;
    const uint32_t slack = Recognizer::kFramingSlackUs;
    range.low = std::min(range.low, sample > slack ? sample - slack : 1u);
    range.high = std::max(range.high, sample + slack);
}

}  // namespace

Recognizer::Recognizer(const model::KeyDatabase& db, const model::ActiveValues& active, DebugLog& debugLog,
                       KeyDispatcher& dispatcher, WindowTimers* timers)
    : db_(db),
      active_(active),
      debugLog_(debugLog),
      dispatcher_(dispatcher),
      timers_(timers),
      window_(8192),
      signalAt_(kSignalRing, 0) {}

void Recognizer::RefreshKeys() {
    const uint64_t version = db_.templatesVersion();
    const int32_t tolerance = active_.activeTolerance.load(std::memory_order_relaxed);
    const bool framing = active_.activeEndOfCodeFraming.load(std::memory_order_relaxed);
    if (keys_ && version == keysVersion_ && tolerance == tolerance_ && framing == rangesFramed_) return;
    if (!keys_ || version != keysVersion_) {
        twins_ = AddToggleTwins(db_.Templates());
        keys_ = twins_.keys;
        keysVersion_ = version;
    }
    tolerance_ = tolerance;
    rangesFramed_ = framing;
    // A candidate's index may name another key now.
    pendingKey_.store(-1, std::memory_order_release);
    const model::KeyTemplates& keys = *keys_;
    ranges_.resize(keys.samples.size());
    sampleWindows_.resize(keys.samples.size());
    rangesExact_ = true;
    for (size_t s = 0; s < keys.samples.size(); ++s) {
        ranges_[s] = MatchRangeFor(keys.samples[s], tolerance);
        if (framing) WidenBySlack(keys.samples[s], ranges_[s]);
        rangesExact_ = rangesExact_ && ranges_[s].exact;
        // A sample the rule reads as negative (2^31 µs and more) has no range: its window takes
        // every duration, as the rule does at any positive tolerance.
        sampleWindows_[s] = {ranges_[s].low, ranges_[s].high - ranges_[s].low};
    }
    const size_t keyCount = static_cast<size_t>(keys.keyCount());
    const size_t padded = (keyCount + kKeyBlock - 1) / kKeyBlock * kKeyBlock;
    constexpr uint32_t kBias = 0x80000000u;
    constexpr int32_t kNever = INT32_MAX;  // a biased count no window reaches
    scanCounts_.assign(padded, kNever);
    scanLow_.assign(padded, 0);
    scanWidth_.assign(padded, 0);
    longestKey_ = 0;
    for (size_t k = 0; k < keyCount; ++k) {
        const int32_t count = keys.sampleCounts[k];
        longestKey_ = std::max(longestKey_, count);
        // A key without samples (a cut or hand-edited file) would match every duration: it never
        // matches, and keeps its index so that later keys keep their Entries.
        if (count == 0) continue;
        const MatchRange& last = ranges_[keys.sampleStarts[k] + count - 1];
        // A sample that matches nothing makes its key unrecognisable; the walk (whose windows
        // cannot express "nothing") never sees such a key.
        const auto first = ranges_.begin() + keys.sampleStarts[k];
        if (std::any_of(first, first + count, [](const MatchRange& r) { return r.low > r.high; })) continue;
        scanCounts_[k] = static_cast<int32_t>(static_cast<uint32_t>(count) ^ kBias);
        scanLow_[k] = static_cast<int32_t>(last.low);
        scanWidth_[k] = static_cast<int32_t>((last.high - last.low) ^ kBias);
    }
    RefreshProgressTables();
}

void Recognizer::RefreshProgressTables() {
    const model::KeyTemplates& keys = *keys_;
    const size_t keyCount = static_cast<size_t>(keys.keyCount());
    const size_t padded = scanCounts_.size();
    constexpr uint32_t kBias = 0x80000000u;
    firstLow_.assign(padded, 0);
    firstWidth_.assign(padded, static_cast<int32_t>(kBias));  // matches 0 only, and followed_ says no
    followed_.assign(padded, 0);
    auto canMatch = [&](size_t k) {
        const int32_t count = keys.sampleCounts[k];
        const auto first = ranges_.begin() + keys.sampleStarts[k];
        return count > 0 && count <= static_cast<int32_t>(kWindowLimit) &&
               std::all_of(first, first + count,
                           [&](const MatchRange& r) { return r.exact ? r.low <= r.high : tolerance_ > 0; });
    };
    auto overlap = [](const SampleWindow& a, const SampleWindow& b) {
        return uint64_t{a.low} <= uint64_t{b.low} + b.width && uint64_t{b.low} <= uint64_t{a.low} + a.width;
    };
    // How far into `outer` a match of the shorter key `inner` could end at the latest, 0 if it can
    // lie nowhere inside it.
    auto lastInnerEnd = [&](size_t outer, size_t inner) {
        const int32_t outerCount = keys.sampleCounts[outer];
        const int32_t innerCount = keys.sampleCounts[inner];
        const SampleWindow* o = sampleWindows_.data() + keys.sampleStarts[outer];
        const SampleWindow* i = sampleWindows_.data() + keys.sampleStarts[inner];
        for (int32_t offset = outerCount - innerCount; offset >= 0; --offset) {
            int32_t j = 0;
            while (j < innerCount && overlap(o[offset + j], i[j])) ++j;
            if (j == innerCount) return static_cast<uint32_t>(offset + innerCount);
        }
        return 0u;
    };
    std::vector<size_t> matchable;
    for (size_t k = 0; k < keyCount; ++k)
        if (canMatch(k)) matchable.push_back(k);
    // Only a key that another key's match can lie inside ever holds a candidate back, and only if
    // its samples all have ranges (a sample of 2^31 µs or more would hold everything up). Past the
    // last place such a match can end, a key in progress can only hold a candidate it already
    // contains.
    usefulUntil_.assign(padded, 0);
    for (size_t k : matchable) {
        const int32_t count = keys.sampleCounts[k];
        const auto first = ranges_.begin() + keys.sampleStarts[k];
        if (!std::all_of(first, first + count, [](const MatchRange& r) { return r.exact; })) continue;
        uint32_t until = 0;
        for (size_t inner : matchable) {
            if (keys.sampleCounts[inner] < count) until = std::max(until, lastInnerEnd(k, inner));
        }
        if (until == 0) continue;
        followed_[k] = 1;
        usefulUntil_[k] = static_cast<uint32_t>(keys.sampleStarts[k]) + until;
        const SampleWindow& window = sampleWindows_[static_cast<size_t>(keys.sampleStarts[k])];
        firstLow_[k] = static_cast<int32_t>(window.low);
        firstWidth_[k] = static_cast<int32_t>(window.width ^ kBias);
    }
    // No key has two places in progress that start at the same duration, so one per sample is enough.
    progress_.resize(keys.samples.size() + keyCount);
    progressCount_ = 0;
    holdStart_ = UINT64_MAX;
}

bool Recognizer::KeyMatches(int key) const {
    const model::KeyTemplates& keys = *keys_;
    const size_t count = static_cast<size_t>(keys.sampleCounts[key]);
    const size_t n = window_.Count();
    if (count == 0 || n < count) return false;
    const size_t start = static_cast<size_t>(keys.sampleStarts[key]);
    const size_t first = n - count;
    if (rangesExact_) {
        const SampleWindow* samples = sampleWindows_.data() + start;
        if (const Duration* durations = window_.NewestContiguous(count)) {
            for (size_t j = count; j-- > 0;) {
                if (durations[j] - samples[j].low > samples[j].width) return false;
            }
            return true;
        }
        for (size_t j = count; j-- > 0;) {
            if (window_.At(first + j) - samples[j].low > samples[j].width) return false;
        }
        return true;
    }
    for (size_t j = count; j-- > 0;) {
        if (!DurationMatches(keys.samples[start + j], window_.At(first + j), tolerance_)) return false;
    }
    return true;
}

// The walk of KeyMatches over a window whose newest durations end just before `tail`, for a key
// whose sample count the scan has already checked against the window.
bool Recognizer::TailMatches(int key, const Duration* tail) const {
    const int32_t count = keys_->sampleCounts[key];
    const SampleWindow* sample = sampleWindows_.data() + keys_->sampleStarts[key] + count;
    const Duration* duration = tail;
    for (int32_t j = count; j > 0; --j) {
        --sample;
        --duration;
        if (*duration - sample->low > sample->width) return false;
    }
    return true;
}

double Recognizer::MatchDistance(int key) const {
    const size_t count = static_cast<size_t>(keys_->sampleCounts[key]);
    return SpanDistance(key, 0, window_.Count() - count, count);
}

double Recognizer::SpanDistance(int key, size_t sampleFirst, size_t windowFirst, size_t count) const {
    const model::KeyTemplates& keys = *keys_;
    const size_t start = static_cast<size_t>(keys.sampleStarts[key]) + sampleFirst;
    // How far each duration's ratio to its sample lies from the ratio of its kind (marks, spaces)
    // over the code: a remote whose clock runs slow, or a receiver that lengthens marks, moves a
    // press evenly and must not make another key's code the nearer.
    double sum[2] = {0.0, 0.0};
    double squares[2] = {0.0, 0.0};
    size_t n[2] = {0, 0};
    for (size_t j = 0; j < count; ++j) {
        const double sample = std::max<uint32_t>(keys.samples[start + j], 1);
        const double ratio = std::log(std::max<double>(window_.At(windowFirst + j), 1.0) / sample);
        const size_t kind = j % 2;
        sum[kind] += ratio;
        squares[kind] += ratio * ratio;
        ++n[kind];
    }
    double spread = 0.0;
    for (size_t kind = 0; kind < 2; ++kind) {
        if (n[kind] != 0) spread += squares[kind] - sum[kind] * sum[kind] / static_cast<double>(n[kind]);
    }
    return spread;
}

Recognizer::Candidate Recognizer::PendingCandidate() const {
    return {pendingKey_.load(std::memory_order_relaxed),
            pendingStart_,
            pendingCodeEnd_,
            pendingStartUs_,
            pendingEndUs_,
            pendingWithoutSlack_};
}

void Recognizer::RestoreCandidate(const Candidate& candidate) {
    pendingStart_ = candidate.start;
    pendingCodeEnd_ = candidate.codeEnd;
    pendingStartUs_ = candidate.startUs;
    pendingEndUs_ = candidate.endUs;
    pendingWithoutSlack_ = candidate.withoutSlack;
    pendingKey_.store(candidate.key, std::memory_order_release);
}

bool Recognizer::FitsClearlyBetter(const Candidate& candidate, int longer, uint64_t position) const {
    if (candidate.key < 0) return false;
    const size_t count = static_cast<size_t>(keys_->sampleCounts[candidate.key]);
    const uint64_t longerStart = position + 1 - static_cast<uint64_t>(keys_->sampleCounts[longer]);
    if (candidate.start < longerStart || candidate.codeEnd > position ||
        position - candidate.start + 1 > window_.Count())
        return false;
    const size_t windowFirst = window_.Count() - 1 - static_cast<size_t>(position - candidate.start);
    const size_t longerFirst = static_cast<size_t>(candidate.start - longerStart);
    // One duration read at the wrong one of two levels (a factor of about two) adds some 0.4;
    // jitter moves both keys' spread alike, as their samples elsewhere are the same.
    constexpr double kClearlyNearer = 0.15;
    return SpanDistance(candidate.key, 0, windowFirst, count) + kClearlyNearer <
           SpanDistance(longer, longerFirst, windowFirst, count);
}

bool Recognizer::KeepCandidateOver(int longer, uint64_t position) {
    if (FitsClearlyBetter(PendingCandidate(), longer, position)) return true;
    if (!FitsClearlyBetter(firstHeld_, longer, position)) return false;
    RestoreCandidate(firstHeld_);
    return true;
}

bool Recognizer::MatchesWithoutSlack(int key) const {
    if (!rangesFramed_) return true;
    const model::KeyTemplates& keys = *keys_;
    const size_t count = static_cast<size_t>(keys.sampleCounts[key]);
    const size_t start = static_cast<size_t>(keys.sampleStarts[key]);
    if (count > window_.Count()) return false;
    const size_t first = window_.Count() - count;
    for (size_t j = 0; j < count; ++j)
        if (!DurationMatches(keys.samples[start + j], window_.At(first + j), tolerance_)) return false;
    return true;
}

bool Recognizer::MatchesBetter(int key, int best) const {
    if (best < 0) return true;
    if (rangesFramed_) {
        const bool strict = MatchesWithoutSlack(key);
        if (strict != MatchesWithoutSlack(best)) return strict;
    }
    const int32_t count = keys_->sampleCounts[key];
    const int32_t bestCount = keys_->sampleCounts[best];
    if (count != bestCount) return count > bestCount;
    // Codes of close levels (RC-MM's four spaces) match each other's presses within the tolerance:
    // the key the durations lie nearer wins, and key order only when both lie as near.
    return MatchDistance(key) < MatchDistance(best);
}

int Recognizer::FindKey(Duration newest, bool longest) const {
    const int keyCount = keys_->keyCount();
    int best = -1;
    // Keeps the key of the most samples, the nearest of those; without `longest` the first match
    // ends the search.
    if (!rangesExact_) {
        for (int k = 0; k < keyCount; ++k) {
            if (!KeyMatches(k)) continue;
            if (!longest) return k;
            if (MatchesBetter(k, best)) best = k;
        }
        return best;
    }
    // Most keys fail on their last sample. That test runs branch-free over blocks of keys (the
    // tables are padded to whole blocks with keys that never pass), and only the keys of a block
    // that pass it are walked, in key order.
    // Both tests are single signed comparisons of values biased by 2^31: count <= n, and
    // newest - low <= width (unsigned), which is newest in [low, low + width].
    using Lanes = int32_t __attribute__((vector_size(16)));
    constexpr int kLanes = 4;
    constexpr uint32_t kBias = 0x80000000u;
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(window_.Count()) ^ kBias);
    const Lanes windowCount = {n, n, n, n};
    const Lanes duration = {static_cast<int32_t>(newest), static_cast<int32_t>(newest),
                            static_cast<int32_t>(newest), static_cast<int32_t>(newest)};
    const Lanes bias = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    // The walks read the newest durations as one array unless they wrap around the ring's end.
    const size_t contiguous = std::min(window_.Count(), static_cast<size_t>(longestKey_));
    const Duration* tail = window_.NewestContiguous(contiguous);
    if (tail != nullptr) tail += contiguous;
    const int32_t* counts = scanCounts_.data();
    const int32_t* low = scanLow_.data();
    const int32_t* width = scanWidth_.data();
    for (int base = 0; base < keyCount; base += kKeyBlock) {
        Lanes failed = {-1, -1, -1, -1};
        for (int i = base; i < base + kKeyBlock; i += kLanes) {
            Lanes c, lo, w;
            std::memcpy(&c, counts + i, sizeof c);
            std::memcpy(&lo, low + i, sizeof lo);
            std::memcpy(&w, width + i, sizeof w);
            failed &= (c > windowCount) | (((duration - lo) ^ bias) > w);
        }
        if ((failed[0] & failed[1] & failed[2] & failed[3]) == -1) continue;
        const int end = std::min(base + kKeyBlock, keyCount);
        for (int k = base; k < end; ++k) {
            const bool passed =
                !(counts[k] > n) &&
                !((static_cast<int32_t>(newest - static_cast<uint32_t>(low[k])) ^ INT32_MIN) > width[k]);
            if (passed && (tail != nullptr ? TailMatches(k, tail) : KeyMatches(k))) {
                if (!longest) return k;
                if (MatchesBetter(k, best)) best = k;
            }
        }
    }
    return best;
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
    if (count == 0 || n < count) return false;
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
        const MatchRange& range = ranges_[static_cast<size_t>(start + j)];
        if (range.exact ? range.Contains(duration) : DurationMatches(sample, duration, tolerance)) {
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

int Recognizer::FindKeyLogged(bool longest) {
    int best = -1;
    for (int k = 0; k < keys_->keyCount(); ++k) {
        if (!KeyMatchesLogged(k, tolerance_)) continue;
        if (!longest) return k;
        if (MatchesBetter(k, best)) best = k;
    }
    return best;
}

void Recognizer::ApplyRepeatDelay(int key) {
    if (timers_ == nullptr || key >= model::kSlotsPerGroup) return;
    std::optional<model::EntrySlot> slot = db_.SlotCopy(db_.groupInForce(), key);
    if (!slot || slot->repeatDelayEnabled != 1) return;
    repeatLock_.store(1, std::memory_order_release);
    timers_->StartRepeatDelay(active_.activeRepeatDelayMs.load(std::memory_order_relaxed));
}

uint64_t Recognizer::CodeStartUs(int key) const {
    const size_t count = std::min<size_t>(static_cast<size_t>(keys_->sampleCounts[key]), window_.Count());
    uint64_t length = 0;
    for (size_t i = window_.Count() - count; i < window_.Count(); ++i) length += window_.At(i);
    return signalTimeUs_ - length;
}

void Recognizer::TellObservers(int key, bool dispatched, uint64_t startUs, uint64_t endUs) {
    const RecognisedPress press{twins_.RealKey(key), dispatched, startUs, endUs, twins_.Toggle(key)};
    for (PressObserver* observer : observers_) observer->OnPress(press);
}

Recognizer::Outcome Recognizer::FirePending(uint64_t lastPosition) {
    Outcome outcome;
    const int matched = pendingKey_.load(std::memory_order_relaxed);
    if (matched < 0) return outcome;
    outcome.keyIndex = twins_.RealKey(matched);
    outcome.codeEnd = pendingCodeEnd_;
    const bool dispatch = repeatLock_.load(std::memory_order_acquire) == 0;
    if (dispatch && debugLog_.enabled()) debugLog_.Write("############## NEW KEY ############# \n");
    // The fired code's durations belong to it alone: what began inside it is over, and only what
    // came after it stays in the window.
    while (window_.Count() > lastPosition - pendingCodeEnd_) window_.RemoveHead();
    size_t kept = 0;
    for (size_t i = 0; i < progressCount_; ++i) {
        if (progress_[i].start > pendingCodeEnd_) progress_[kept++] = progress_[i];
    }
    progressCount_ = kept;
    holdStart_ = kept == 0 ? UINT64_MAX : progress_[0].start;
    if (dispatch) {
        dispatcher_.DispatchKey(outcome.keyIndex);
        outcome.dispatched = true;
        ApplyRepeatDelay(outcome.keyIndex);
    }
    TellObservers(matched, outcome.dispatched, pendingStartUs_, pendingEndUs_);
    firstHeld_ = {};
    // Cleared only now, so whoever waits for recognition to settle sees the dispatch first.
    pendingKey_.store(-1, std::memory_order_release);
    return outcome;
}

Recognizer::Outcome Recognizer::OnSilence() {
    RefreshKeys();
    if (pendingPassed_ && pendingKey_.load(std::memory_order_relaxed) >= 0) {
        // As a long pause after it: the longer key that took the durations after the candidate ended.
        pendingKey_.store(-1, std::memory_order_release);
        return {};
    }
    return FirePending(processed_.load(std::memory_order_relaxed));
}

uint32_t Recognizer::silenceNeededUs() const {
    if (pendingKey_.load(std::memory_order_relaxed) < 0) return 0;
    uint64_t needed = 0;
    // Kept in the order they started: those that contain the candidate come first.
    for (size_t i = 0; i < progressCount_ && progress_[i].start <= pendingStart_; ++i) {
        const SampleWindow& next = sampleWindows_[progress_[i].next];
        needed = std::max<uint64_t>(needed, uint64_t{next.low} + next.width + 1);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
}

void Recognizer::AdvanceProgress(Duration duration, uint64_t position) {
    // Branch-free: every place is written back and counted only if it goes on. Places stay in the
    // order they started. One that completes is over: the scan of FindKey reports its key.
    Progress* progress = progress_.data();
    const SampleWindow* windows = sampleWindows_.data();
    const size_t count = progressCount_;
    // Those that started where the candidate did or before may hold it; the others are useful only
    // until the last place a shorter key's match can end inside them.
    const uint64_t holding = pendingKey_.load(std::memory_order_relaxed) >= 0 ? pendingStart_ : 0;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        Progress p = progress[i];
        const SampleWindow window = windows[p.next];
        const bool matches = duration - window.low <= window.width;
        ++p.next;
        progress[kept] = p;
        kept += matches && p.next != p.end && (p.next <= p.usefulUntil || p.start <= holding);
    }
    // Keys whose first sample the duration matches start here: the test of FindKey's scan, on the
    // first sample, over blocks of keys.
    using Lanes = int32_t __attribute__((vector_size(16)));
    constexpr int kLanes = 4;
    const Lanes value = {static_cast<int32_t>(duration), static_cast<int32_t>(duration),
                         static_cast<int32_t>(duration), static_cast<int32_t>(duration)};
    const Lanes bias = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    const int keyCount = keys_->keyCount();
    const int32_t* low = firstLow_.data();
    const int32_t* width = firstWidth_.data();
    for (int base = 0; base < keyCount; base += kKeyBlock) {
        Lanes failed = {-1, -1, -1, -1};
        for (int i = base; i < base + kKeyBlock; i += kLanes) {
            Lanes lo, w;
            std::memcpy(&lo, low + i, sizeof lo);
            std::memcpy(&w, width + i, sizeof w);
            failed &= ((value - lo) ^ bias) > w;
        }
        if ((failed[0] & failed[1] & failed[2] & failed[3]) == -1) continue;
        const int end = std::min(base + kKeyBlock, keyCount);
        for (int k = base; k < end; ++k) {
            if (followed_[k] == 0 ||
                (static_cast<int32_t>(duration - static_cast<uint32_t>(low[k])) ^ INT32_MIN) > width[k])
                continue;
            const auto first = static_cast<uint32_t>(keys_->sampleStarts[k]);
            progress[kept++] = {first + 1, first + static_cast<uint32_t>(keys_->sampleCounts[k]),
                                usefulUntil_[k], position};
        }
    }
    progressCount_ = kept;
    holdStart_ = kept == 0 ? UINT64_MAX : progress[0].start;
}

bool Recognizer::EndsAWholeFrameLater() const {
    // The duration that ended the longer key is the first after a pause, and another pause came
    // before that one: a whole frame of the longer key lies between them.
    const size_t count = window_.Count();
    return pendingPausesPassed_ >= 2 && count >= 2 && window_.At(count - 2) >= kSilenceFloorUs;
}

void Recognizer::SetPending(int key, uint64_t position) {
    pendingStart_ = position + 1 - static_cast<uint64_t>(keys_->sampleCounts[key]);
    pendingCodeEnd_ = position;
    pendingStartUs_ = signalAt_[(pendingStart_ - 1) % kSignalRing];
    pendingEndUs_ = signalTimeUs_;
    pendingPassed_ = false;
    pendingPausesPassed_ = 0;
    pendingWithoutSlack_ = MatchesWithoutSlack(key);
    pendingKey_.store(key, std::memory_order_release);
}

Recognizer::Outcome Recognizer::ProcessFramed(Duration duration, bool debug) {
    const uint64_t position = processed_.load(std::memory_order_relaxed) + 1;
    signalAt_[(position - 1) % kSignalRing] = signalTimeUs_ - duration;
    signalAt_[position % kSignalRing] = signalTimeUs_;
    window_.Append(duration);
    if (window_.Count() > kWindowLimit) window_.RemoveHead();
    AdvanceProgress(duration, position);
    auto findLongest = [&] {
        if (!debug) return FindKey(duration, true);
        trace_.clear();
        const int key = FindKeyLogged(true);
        debugLog_.Write(trace_);
        return key;
    };
    // The keys whose whole code matches the window's end, the longest first.
    int key = findLongest();
    auto startOf = [&](int k) { return position + 1 - static_cast<uint64_t>(keys_->sampleCounts[k]); };

    Outcome outcome;
    if (pendingKey_.load(std::memory_order_relaxed) >= 0) {
        if (key >= 0 && startOf(key) <= pendingStart_ && pendingWithoutSlack_ && !MatchesWithoutSlack(key)) {
            // A longer code that contains it completed only thanks to the slack: the candidate stands.
            outcome = FirePending(position);
            key = window_.Empty() ? -1 : findLongest();
        } else if (key >= 0 && startOf(key) <= pendingStart_ && KeepCandidateOver(key, position)) {
            // A longer code that contains it completed, but reads some of its durations at another level.
            outcome = FirePending(position);
            key = window_.Empty() ? -1 : findLongest();
        } else if (key >= 0 && startOf(key) <= pendingStart_) {
            pendingKey_.store(-1, std::memory_order_relaxed);  // a longer code that contains it completed
        } else if (holdStart_ <= pendingStart_) {
            // The press goes on as a longer key; a code that ended inside it since is the newer candidate.
            if (key >= 0) {
                if (firstHeld_.key < 0) firstHeld_ = PendingCandidate();
                SetPending(key, position);
            } else {
                pendingPassed_ = true;
                pendingPausesPassed_ += duration >= kSilenceFloorUs;
            }
            return outcome;
        } else if (pendingPassed_ && (duration >= kSilenceFloorUs || EndsAWholeFrameLater())) {
            // The durations after the candidate went on as a longer key, which a pause now cut short,
            // or which ended only after a whole frame of it and the pause after that: they were that
            // key's frames (a held button released mid-way), not the candidate's end.
            pendingKey_.store(-1, std::memory_order_relaxed);
        } else {
            outcome = FirePending(position);
            // What matches after the fired code only.
            key = window_.Empty() ? -1 : findLongest();
        }
    }
    if (key < 0) return outcome;
    firstHeld_ = {};
    SetPending(key, position);
    // Only one recognition per duration: a second one waits for the next duration or the silence.
    if (outcome.keyIndex >= 0 || holdStart_ <= pendingStart_) return outcome;
    return FirePending(position);
}

void Recognizer::DiscardWindow() {
    window_.RemoveAll();
    progressCount_ = 0;
    holdStart_ = UINT64_MAX;
    firstHeld_ = {};
    pendingKey_.store(-1, std::memory_order_release);  // a framed candidate no longer ends the press
    if (debugLog_.enabled()) debugLog_.Write("Receiver lost data: recognition window emptied\n");
}

Recognizer::Outcome Recognizer::ProcessDuration(Duration duration) {
    RefreshKeys();
    signalTimeUs_ += duration;
    for (PressObserver* observer : observers_) observer->OnDuration(duration);
    if (active_.activeEndOfCodeFraming.load(std::memory_order_relaxed)) {
        const Outcome outcome = ProcessFramed(duration, debugLog_.enabled());
        processed_.fetch_add(1, std::memory_order_acq_rel);
        return outcome;
    }
    // Switched off while a candidate waited: it is dropped, and so are the keys in progress.
    if (pendingKey_.load(std::memory_order_relaxed) >= 0) pendingKey_.store(-1, std::memory_order_release);
    progressCount_ = 0;
    window_.Append(duration);
    if (window_.Count() > kWindowLimit) window_.RemoveHead();

    Outcome outcome;
    const bool debug = debugLog_.enabled();
    int matched = -1;
    if (debug) {
        trace_.clear();
        matched = FindKeyLogged();
    } else {
        matched = FindKey(duration);
    }
    outcome.keyIndex = matched < 0 ? -1 : twins_.RealKey(matched);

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
    if (outcome.keyIndex >= 0) {
        if (!observers_.empty())
            TellObservers(matched, outcome.dispatched, CodeStartUs(matched), signalTimeUs_);
        window_.RemoveAll();
        outcome.codeEnd = processed_.load(std::memory_order_relaxed) + 1;
    }
    if (dispatch) ApplyRepeatDelay(outcome.keyIndex);
    processed_.fetch_add(1, std::memory_order_acq_rel);
    return outcome;
}

}  // namespace zembrix::capture
