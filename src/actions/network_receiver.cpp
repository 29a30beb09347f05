#include "actions/network_receiver.h"

#include <algorithm>
#include <numeric>

#include "capture/press_release_time.h"

namespace zembrix::actions {
namespace {

using Content = NetworkPayload::Content;
using Kind = model::NetworkReceiverKind;

// The pause put between two messages' timings when they came closer than their signals last (a
// burst the broker held back): long enough to end a frame for recognition and the decoders.
constexpr uint64_t kLeastPauseUs = 20000;
constexpr uint64_t kLongestPauseUs = 0x7FFFFFFF;
// NEC's repeat frame: 9 ms mark, 2.25 ms space, 560 µs mark.
constexpr uint64_t kRepeatFrameUs = 11810;

std::string ReplaceLastLevel(const std::string& topic, const std::string& level) {
    const size_t slash = topic.rfind('/');
    return slash == std::string::npos ? std::string() : topic.substr(0, slash + 1) + level;
}

// Tasmota and OpenMQTTGateway announce themselves beside their IR topic (LWT); a Zembrix node on
// its availability topic.
std::string AvailabilityTopicOf(const model::NetworkReceiver& receiver) {
    switch (receiver.kind) {
        case Kind::Tasmota:
        case Kind::OpenMqttGateway:
            return ReplaceLastLevel(receiver.topic, "LWT");
        case Kind::Zembrix:
            return ReplaceLastLevel(receiver.topic, "availability");
        case Kind::Infrared:
            return {};
    }
    return {};
}

// NEC's repeat frame, 9000 mark, 2250 space, 560 mark, within the margins the local receiver's
// press feed allows (a quarter, half for the short mark): a receiver reading 10 % off still holds
// the press.
bool IsNecRepeatFrame(protocols::DurationSpan frame) {
    return frame.size() == 3 && protocols::EqMargin(frame[0], 9000, 2250) &&
           protocols::EqMargin(frame[1], 2250, 560) && protocols::EqMargin(frame[2], 560, 280);
}

// Protocols whose remotes send the whole code only as a press begins, and repeat frames while the
// button is held (NEC's). (JVC's copies without header would be another such, but not every device
// marks them as repeats.)
bool CodeStartsPress(const std::string& protocol) {
    return protocol == "NEC" || protocol == "NECext" || protocol == "NEC42" || protocol == "NEC42ext";
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool KeyCodeIndex::Index(const std::shared_ptr<const model::KeyTemplates>& keys) {
    if (!keys || keys == indexed_) return false;
    codes_.assign(keys->names.size(), std::nullopt);
    lengths_.assign(keys->names.size(), 0);
    for (int k = 0; k < keys->keyCount(); ++k) {
        const auto first = keys->samples.begin() + keys->sampleStarts[k];
        const std::vector<uint32_t> samples(first, first + keys->sampleCounts[k]);
        lengths_[k] = std::accumulate(samples.begin(), samples.end(), uint64_t{0});
        if (std::optional<protocols::DecodedSignal> decoded = protocols::Decode(samples))
            codes_[k] = decoded->code;
    }
    // Held, so that the next keys cannot come at the same address and look indexed.
    indexed_ = keys;
    return true;
}

int KeyCodeIndex::Find(const protocols::IrCode& code) const {
    for (size_t k = 0; k < codes_.size(); ++k)
        if (codes_[k] && *codes_[k] == code) return static_cast<int>(k);
    return -1;
}

const std::optional<protocols::IrCode>& KeyCodeIndex::CodeOf(int key) const {
    static const std::optional<protocols::IrCode> none;
    return key >= 0 && static_cast<size_t>(key) < codes_.size() ? codes_[key] : none;
}

// Hears the receiver's own recognizer.
class NetworkReceiverInput::Observer : public capture::PressObserver {
  public:
    explicit Observer(NetworkReceiverInput& input) : input_(input) {}
    void OnPress(const capture::RecognisedPress& press) override {
        input_.recognised_ = true;
        ++input_.status_.presses;
        input_.heard_.push_back({press.keyIndex, press.codeStartUs + input_.recognizerOffsetUs_,
                                 press.codeEndUs + input_.recognizerOffsetUs_, press.toggle});
    }

  private:
    NetworkReceiverInput& input_;
};

// Hands the tracker's events on.
class NetworkReceiverInput::EventRelay : public capture::PressEventObserver {
  public:
    explicit EventRelay(NetworkReceiverInput& input) : input_(input) {}
    void OnPressEvent(const capture::PressEvent& event) override {
        if (input_.hooks_.event) input_.hooks_.event(event);
    }

  private:
    NetworkReceiverInput& input_;
};

NetworkReceiverInput::NetworkReceiverInput(model::NetworkReceiver receiver, const model::KeyDatabase& db,
                                           const model::ActiveValues& active, Hooks hooks,
                                           capture::PressTimes times)
    : receiver_(std::move(receiver)),
      availabilityTopic_(AvailabilityTopicOf(receiver_)),
      db_(db),
      hooks_(std::move(hooks)),
      observer_(std::make_unique<Observer>(*this)),
      relay_(std::make_unique<EventRelay>(*this)),
      recognizer_(std::make_unique<capture::Recognizer>(db, active, quietLog_, noDispatch_, nullptr)),
      tracker_(receiver_.name, times),
      times_(times) {
    recognizer_->AddPressObserver(*observer_);
    tracker_.AddObserver(*relay_);
    status_.name = receiver_.name;
    status_.topic = receiver_.topic;
}

NetworkReceiverInput::~NetworkReceiverInput() = default;

void NetworkReceiverInput::OnMessage(std::string_view message, uint64_t nowUs, int64_t unixMs) {
    ++status_.messages;
    status_.lastMessageUnixMs = unixMs;
    RefreshKeys();
    // A release that fell due before this message came. A node's stream says its pauses itself:
    // its next durations decide, not the time they took to arrive.
    if (receiver_.kind != Kind::Zembrix) OnTime(nowUs);
    const PayloadReading reading = ReadNetworkPayload(receiver_.kind, message);
    if (!reading.refusal.empty()) {
        Refuse(reading.refusal);
        return;
    }
    const NetworkPayload& payload = reading.payload;
    switch (payload.content) {
        case Content::Nothing:
            return;
        case Content::Timings:
            Feed(payload.durations, receiver_.kind == Kind::Zembrix, nowUs);
            return;
        case Content::Code:
        case Content::RepeatFrame:
            MatchCode(payload, nowUs);
            return;
        case Content::Hash:
            signalUs_ = SignalNow(nowUs);
            lastArrivalUs_ = nowUs;
            heardAny_ = true;
            if (hooks_.debugLine)
                hooks_.debugLine("MQTT: " + receiver_.name + ": a frame the device could not decode (hash " +
                                 payload.hash + ") matches no key\n");
            return;
    }
}

void NetworkReceiverInput::RefreshKeys() {
    if (!codes_.Index(db_.Templates())) return;
    localReleaseUs_.assign(codes_.size(), 0);
    periodUs_.assign(codes_.size(), 0);
    codeStartsPress_.assign(codes_.size(), false);
    for (size_t k = 0; k < codes_.size(); ++k) {
        const std::optional<protocols::IrCode>& code = codes_.CodeOf(static_cast<int>(k));
        if (!code) continue;
        localReleaseUs_[k] = capture::ReleaseTimeOf(code->protocol);
        periodUs_[k] = capture::RepeatPeriodOf(code->protocol);
        codeStartsPress_[k] = CodeStartsPress(code->protocol);
    }
    std::vector<uint32_t> releaseUs(codes_.size());
    for (size_t k = 0; k < releaseUs.size(); ++k) releaseUs[k] = NetworkReleaseUsOf(static_cast<int>(k));
    tracker_.SetReleaseTimes(std::move(releaseUs));
}

void NetworkReceiverInput::SetPressTimes(const capture::PressTimes& times) {
    times_ = times;
    tracker_.SetTimes(times);
    codes_ = KeyCodeIndex();  // the release time of keys without a protocol follows
    RefreshKeys();
}

uint32_t NetworkReceiverInput::NetworkReleaseUsOf(int key) const {
    const bool known = key >= 0 && static_cast<size_t>(key) < localReleaseUs_.size() && localReleaseUs_[key];
    // A node's stream says its pauses itself: its release is the local one, and only the silence
    // after its last message waits the margin longer (SilenceGraceUs).
    const uint32_t margin = receiver_.kind == Kind::Zembrix ? 0 : kNetworkReleaseMarginUs;
    return (known ? localReleaseUs_[key] : times_.releaseUs) + margin;
}

uint64_t NetworkReceiverInput::SilenceGraceUs() const {
    return receiver_.kind == Kind::Zembrix ? kNetworkReleaseMarginUs : 0;
}

void NetworkReceiverInput::Feed(const std::vector<uint32_t>& durations, bool isStream, uint64_t nowUs) {
    std::vector<uint32_t> signal = durations;
    uint64_t pause = 0;
    if (!isStream) {
        // A device's message holds one signal, mark first; the pause before it is the time since the
        // last one less this one's length (devices publish at the end of a signal).
        if (signal.size() % 2 == 0) signal.pop_back();  // a trailing space belongs to the pause
        const uint64_t length = std::accumulate(signal.begin(), signal.end(), uint64_t{0});
        pause = kLongestPauseUs;
        if (heardAny_) {
            const uint64_t elapsed = nowUs - lastArrivalUs_;
            pause = elapsed > length ? elapsed - length : 0;
        }
        pause = std::clamp(pause, kLeastPauseUs, kLongestPauseUs);
        signal.insert(signal.begin(), static_cast<uint32_t>(pause));
    }
    recognised_ = false;
    heard_.clear();
    for (uint32_t d : signal) {
        recognizer_->ProcessDuration(d);
        signalUs_ += d;
    }
    // The message's end is a silence: a framed candidate still waiting is complete.
    recognizer_->OnSilence();
    lastArrivalUs_ = nowUs;
    heardAny_ = true;
    // The signal from its first mark: after the pause put before it, or the pause a node's stream
    // begins with.
    const size_t from =
        !isStream || (signal.size() > 1 && signal[0] >= capture::Recognizer::kSilenceFloorUs) ? 1 : 0;
    const protocols::DurationSpan heard(signal.data() + from, signal.size() - from);
    const uint64_t heardUs = std::accumulate(heard.begin(), heard.end(), uint64_t{0});
    if (!recognised_ && tracker_.holding()) {
        // A frame that only says the button is still held (NEC's and Samsung's repeat frames, JVC's
        // copies without header) continues the press.
        const std::optional<protocols::IrCode>& held = codes_.CodeOf(tracker_.heldKey());
        for (protocols::DurationSpan frame : protocols::SplitFrames(heard)) {
            const std::optional<protocols::DecodedFrame> decoded = protocols::DecodeFrame(frame);
            if ((held && CodeStartsPress(held->protocol) && IsNecRepeatFrame(frame)) ||
                protocols::IsRepeatFrame(frame) ||
                (decoded && decoded->repeat && held && decoded->code == *held)) {
                heard_.push_back({-1, signalUs_ - heardUs, signalUs_, -1});
                break;
            }
        }
    }
    std::vector<Heard> told;
    told.swap(heard_);
    Track(std::move(told), pause, isStream);
}

void NetworkReceiverInput::MatchCode(const NetworkPayload& payload, uint64_t nowUs) {
    // No durations: the recognizer's window no longer lines up with what comes next.
    recognizer_->DiscardWindow();
    const std::optional<ReceivedIrCode> received =
        payload.content == Content::RepeatFrame ? std::nullopt : IrCodeOf(payload.code);
    const int key = received ? codes_.Find(received->code) : -1;
    const bool repeatFrame =
        payload.content == Content::RepeatFrame || (key >= 0 && payload.repeat && tracker_.heldKey() == key);
    if (key < 0 && payload.content != Content::RepeatFrame) {
        const uint64_t now = SignalNow(nowUs);
        recognizerOffsetUs_ += now - signalUs_;
        signalUs_ = now;
        lastArrivalUs_ = nowUs;
        heardAny_ = true;
        if (hooks_.debugLine) {
            char data[24];
            std::snprintf(data, sizeof data, "0x%llX", static_cast<unsigned long long>(payload.code.data));
            hooks_.debugLine("MQTT: " + receiver_.name + ": " + payload.code.protocol + " " +
                             std::to_string(payload.code.bits) + " bits " + data +
                             (received ? " (" + protocols::FormatCode(received->code) + ")" : std::string()) +
                             " matches no key\n");
        }
        return;
    }
    if (key >= 0) ++status_.presses;
    // The device published at the code's end; it began its length before, after the pause since the
    // last message.
    const uint64_t length =
        key >= 0 && !(payload.content == Content::RepeatFrame) ? codes_.LengthUs(key) : kRepeatFrameUs;
    uint64_t pause = kLongestPauseUs;
    if (heardAny_) {
        const uint64_t elapsed = nowUs - lastArrivalUs_;
        pause = elapsed > length ? elapsed - length : 0;
    }
    const uint64_t start = signalUs_ + pause;
    recognizerOffsetUs_ += start + length - signalUs_;
    signalUs_ = start + length;
    lastArrivalUs_ = nowUs;
    heardAny_ = true;
    const int toggle = received && received->toggle ? static_cast<int>(*received->toggle) : -1;
    Track({{repeatFrame ? -1 : key, start, start + length, toggle}}, pause, false);
}

void NetworkReceiverInput::Track(std::vector<Heard> heard, uint64_t pauseUs, bool ownTiming) {
    const int held = tracker_.heldKey();
    if (!heard.empty() && held >= 0 && !ownTiming) {
        const Heard& first = heard.front();
        const bool sameToggle = first.toggle < 0 || heldToggle_ < 0 || first.toggle == heldToggle_;
        const bool continues = first.key < 0 || (first.key == held && sameToggle);
        const bool known = static_cast<size_t>(held) < periodUs_.size();
        if (continues && first.key >= 0 && known && codeStartsPress_[held] &&
            pauseUs >= localReleaseUs_[held]) {
            // The whole code again after the key's own release time: the button was pressed anew.
            // The press ends where it would on a local receiver, so that a double press stays one.
            std::vector<uint32_t> releaseUs(periodUs_.size());
            for (size_t k = 0; k < releaseUs.size(); ++k)
                releaseUs[k] = NetworkReleaseUsOf(static_cast<int>(k));
            std::vector<uint32_t> local = releaseUs;
            local[held] = localReleaseUs_[held];
            tracker_.SetReleaseTimes(std::move(local));
            tracker_.OnSilence(first.startUs);
            tracker_.SetReleaseTimes(std::move(releaseUs));
        } else if (continues && known && pauseUs < NetworkReleaseUsOf(held) &&
                   heldLastStartUs_ + periodUs_[held] >= heldLastEndUs_) {
            // Where the remote sent it: one repeat period after the last signal of the press began.
            const int64_t shift = static_cast<int64_t>(heldLastStartUs_ + periodUs_[held]) -
                                  static_cast<int64_t>(first.startUs);
            for (Heard& h : heard) {
                h.startUs += shift;
                h.endUs += shift;
            }
            signalUs_ += static_cast<uint64_t>(shift);
            recognizerOffsetUs_ += static_cast<uint64_t>(shift);
        }
    }
    for (const Heard& h : heard) {
        if (h.key < 0) {
            tracker_.OnRepeatFrame(h.startUs, h.endUs);
        } else {
            tracker_.OnRecognised(h.key, h.startUs, h.endUs, h.toggle);
            if (tracker_.heldKey() == h.key && h.toggle >= 0) heldToggle_ = h.toggle;
        }
        if (tracker_.holding()) {
            heldLastStartUs_ = h.startUs;
            heldLastEndUs_ = h.endUs;
        }
    }
    if (!tracker_.holding()) heldToggle_ = -1;
}

void NetworkReceiverInput::OnAvailability(std::string_view message) {
    const bool offline = EqualsNoCase(message, "offline");
    const bool online = EqualsNoCase(message, "online");
    if ((!offline && !online) || offline == status_.offline) return;
    status_.offline = offline;
    if (hooks_.report)
        hooks_.report("MQTT: network receiver " + receiver_.name +
                      (offline ? " went offline" : " is online again"));
}

void NetworkReceiverInput::OnTime(uint64_t nowUs) {
    if (!heardAny_ || nowUs < lastArrivalUs_ + SilenceGraceUs()) return;
    tracker_.OnSilence(SignalNow(nowUs - SilenceGraceUs()));
    if (!tracker_.holding()) heldToggle_ = -1;
}

uint64_t NetworkReceiverInput::dueUs() const {
    const uint64_t release = tracker_.NextDeadlineUs();
    if (release == UINT64_MAX || !heardAny_) return UINT64_MAX;
    return lastArrivalUs_ + (release > signalUs_ ? release - signalUs_ : 0) + SilenceGraceUs();
}

uint64_t NetworkReceiverInput::SignalNow(uint64_t nowUs) const {
    if (!heardAny_ || nowUs < lastArrivalUs_) return signalUs_;
    return signalUs_ + (nowUs - lastArrivalUs_);
}

void NetworkReceiverInput::Refuse(const std::string& why) {
    ++status_.refused;
    if (hooks_.debugLine) hooks_.debugLine("MQTT: " + receiver_.name + ": refused a message: " + why + "\n");
    if (toldRefusal_) return;
    toldRefusal_ = true;
    if (hooks_.report)
        hooks_.report("MQTT: network receiver " + receiver_.name +
                      " sent a message that is not understood (" + why +
                      "); such messages are counted, not told again");
}

NetworkReceiverStatus NetworkReceiverInput::status() const { return status_; }

void NetworkReceiverSet::Replace(const std::vector<model::NetworkReceiver>& receivers) {
    std::vector<std::unique_ptr<NetworkReceiverInput>> kept;
    for (const model::NetworkReceiver& receiver : receivers) {
        if (!model::NetworkReceiverProblem(receiver).empty()) continue;
        auto same = std::find_if(inputs_.begin(), inputs_.end(),
                                 [&](const auto& input) { return input && input->receiver() == receiver; });
        kept.push_back(same != inputs_.end()
                           ? std::move(*same)
                           : std::make_unique<NetworkReceiverInput>(receiver, db_, active_, hooks_));
    }
    inputs_ = std::move(kept);
}

void NetworkReceiverSet::SetPressTimes(const capture::PressTimes& times) {
    times_ = times;
    for (const auto& input : inputs_) input->SetPressTimes(times);
}

std::vector<std::string> NetworkReceiverSet::Topics() const {
    std::vector<std::string> topics;
    auto add = [&](const std::string& topic) {
        if (!topic.empty() && std::find(topics.begin(), topics.end(), topic) == topics.end())
            topics.push_back(topic);
    };
    for (const auto& input : inputs_) {
        add(input->receiver().topic);
        add(input->availabilityTopic());
    }
    return topics;
}

bool NetworkReceiverSet::OnMessage(const std::string& topic, std::string_view message, uint64_t nowUs,
                                   int64_t unixMs) {
    bool taken = false;
    for (const auto& input : inputs_) {
        if (input->receiver().topic == topic) {
            input->OnMessage(message, nowUs, unixMs);
            taken = true;
        } else if (input->availabilityTopic() == topic) {
            input->OnAvailability(message);
            taken = true;
        }
    }
    return taken;
}

void NetworkReceiverSet::OnTime(uint64_t nowUs) {
    for (const auto& input : inputs_)
        if (input->dueUs() <= nowUs) input->OnTime(nowUs);
}

uint64_t NetworkReceiverSet::dueUs() const {
    uint64_t due = UINT64_MAX;
    for (const auto& input : inputs_) due = std::min(due, input->dueUs());
    return due;
}

std::vector<NetworkReceiverStatus> NetworkReceiverSet::Status() const {
    std::vector<NetworkReceiverStatus> status;
    for (const auto& input : inputs_) status.push_back(input->status());
    return status;
}

}  // namespace zembrix::actions
