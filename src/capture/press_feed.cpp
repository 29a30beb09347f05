#include "capture/press_feed.h"

#include <algorithm>

#include "capture/press_release_time.h"
#include "capture/recognizer.h"

namespace zembrix::capture {
namespace {

constexpr size_t kNecRepeatFrame = 3;      // 9000 mark, 2250 space, 560 mark
constexpr size_t kSamsungRepeatFrame = 5;  // the header, one 1 bit and the stop mark
constexpr size_t kJvcCopy = 33;            // 16 bits and the stop mark, no header
constexpr uint32_t kLongerThanAnyMarkUs = 20'000;

// NEC's repeat frame, 9000 mark, 2250 space, 560 mark, within a quarter (half for the short mark).
bool IsNecRepeatFrame(protocols::DurationSpan frame) {
    return frame.size() == kNecRepeatFrame && protocols::EqMargin(frame[0], 9000, 2250) &&
           protocols::EqMargin(frame[1], 2250, 560) && protocols::EqMargin(frame[2], 560, 280);
}

bool SendsNecFrames(const std::string& protocol) {
    return protocol == "NEC" || protocol == "NECext" || protocol == "NEC42" || protocol == "NEC42ext";
}

}  // namespace

PressFeed::PressFeed(const model::KeyDatabase& db, const Recognizer& recognizer, PressTracker& tracker)
    : db_(db), recognizer_(recognizer), tracker_(tracker) {
    frame_.reserve(kFrameLimit);
}

void PressFeed::Refresh() {
    const uint64_t version = db_.templatesVersion();
    if (version == keysVersion_) return;
    keysVersion_ = version;
    const std::shared_ptr<const model::KeyTemplates> keys = db_.Templates();
    keys_.assign(static_cast<size_t>(keys->keyCount()), KeyInfo{});
    std::vector<uint32_t> releaseUs(keys_.size(), 0);
    for (int32_t k = 0; k < keys->keyCount(); ++k) {
        const protocols::DurationSpan samples(keys->samples.data() + keys->sampleStarts[k],
                                              static_cast<size_t>(keys->sampleCounts[k]));
        const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(samples);
        if (!decoded) continue;
        KeyInfo& info = keys_[k];
        info.code = decoded->code;
        if (SendsNecFrames(info.code.protocol)) info.repeats = Repeats::kNec;
        if (info.code.protocol == "Samsung32") info.repeats = Repeats::kSamsung;
        if (info.code.protocol == "JVC") info.repeats = Repeats::kJvc;
        releaseUs[k] = ReleaseTimeOf(info.code.protocol);
    }
    tracker_.SetReleaseTimes(std::move(releaseUs));
}

const PressFeed::KeyInfo* PressFeed::HeldKey() const {
    const int key = tracker_.heldKey();
    return key >= 0 && static_cast<size_t>(key) < keys_.size() ? &keys_[key] : nullptr;
}

void PressFeed::OnDuration(Duration duration) {
    signalTimeUs_ += duration;
    // A space (odd place in the frame) of a pause's length ends the frame; so does any duration
    // longer than every mark, which puts the places right after a lost edge.
    const bool pause =
        (frameCount_ % 2 == 1 && duration >= protocols::kFramePauseUs) || duration >= kLongerThanAnyMarkUs;
    if (pause) {
        if (collecting_ && frameCount_ == kSamsungRepeatFrame) CheckFrame(true);
        frame_.clear();
        frameCount_ = 0;
        frameStartUs_ = signalTimeUs_;
        // Only a frame that begins while a key with repeat frames is held can be one of them: the
        // rest of the time the durations are not kept.
        const KeyInfo* held = HeldKey();
        collecting_ = held != nullptr && held->repeats != Repeats::kNone;
    } else {
        ++frameCount_;
        if (collecting_) {
            if (frame_.size() < kFrameLimit) frame_.push_back(duration);
            if (frameCount_ == kNecRepeatFrame || frameCount_ == kJvcCopy) CheckFrame(false);
        }
    }
    // The edge that ended this duration ended the silence before it, if it was one (and a silence
    // shorter than the next deadline changes nothing); while a framed candidate waits, its code
    // (which ended earlier) is still to come.
    if (signalTimeUs_ >= tracker_.NextDeadlineUs() && !recognizer_.framingPending())
        tracker_.OnSilence(signalTimeUs_);
    tracker_.OnSignal(signalTimeUs_);
}

void PressFeed::CheckFrame(bool atPause) {
    if (!tracker_.holding() || frameCount_ > kFrameLimit) return;
    const KeyInfo* held = HeldKey();
    if (held == nullptr || held->repeats == Repeats::kNone) return;
    const protocols::DurationSpan frame(frame_.data(), frame_.size());
    bool repeat = false;
    switch (held->repeats) {
        case Repeats::kNec:
            // Checked here by its three durations: no decoder runs (nor allocates) in the hot path.
            repeat = !atPause && frameCount_ == kNecRepeatFrame && IsNecRepeatFrame(frame);
            break;
        case Repeats::kSamsung:
            // A whole Samsung code may begin as its repeat frame does: only the pause tells.
            repeat = atPause && frameCount_ == kSamsungRepeatFrame && protocols::IsRepeatFrame(frame);
            break;
        case Repeats::kJvc:
            if (!atPause && frameCount_ == kJvcCopy) {
                const std::optional<protocols::DecodedFrame> decoded = protocols::DecodeFrame(frame);
                repeat = decoded && decoded->repeat && decoded->code == held->code;
            }
            break;
        case Repeats::kNone:
            break;
    }
    if (!repeat) return;
    uint64_t length = 0;
    for (const uint32_t duration : frame) length += duration;
    tracker_.OnRepeatFrame(frameStartUs_, frameStartUs_ + length);
}

void PressFeed::OnPress(const RecognisedPress& press) {
    Refresh();
    if (triggers_ != nullptr) {
        const model::TriggerTimes times = triggers_->times();
        PressTimes pressTimes = tracker_.times();
        pressTimes.longUs = static_cast<uint32_t>(times.longMs) * 1000;
        pressTimes.doubleUs = static_cast<uint32_t>(times.doubleMs) * 1000;
        tracker_.SetTimes(pressTimes);
    }
    tracker_.OnRecognised(press.keyIndex, press.codeStartUs, press.codeEndUs, press.toggle);
}

void PressFeed::OnSilence(uint64_t silenceUs) { tracker_.OnSilence(signalTimeUs_ + silenceUs); }

uint64_t PressFeed::SilenceUntilNextEventUs() const {
    const uint64_t due = tracker_.NextDeadlineUs();
    if (due == UINT64_MAX) return UINT64_MAX;
    return due > signalTimeUs_ ? due - signalTimeUs_ : 0;
}

}  // namespace zembrix::capture
