#include "actions/network_receiver.h"

#include <algorithm>
#include <numeric>

namespace zembrix::actions {
namespace {

using Content = NetworkPayload::Content;
using Kind = model::NetworkReceiverKind;

// The pause put between two messages' timings when they came closer than their signals last (a
// burst the broker held back): long enough to end a frame for recognition and the decoders.
constexpr uint64_t kLeastPauseUs = 20000;
constexpr uint64_t kLongestPauseUs = 0x7FFFFFFF;
// A release or short press falls due by silence this much later than on the signal's clock: a
// message the network held back a little still continues the press. (The events keep the signal's
// times.)
constexpr uint64_t kTransportGraceUs = 100000;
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

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

int KeyCodeIndex::Find(const protocols::IrCode& code, const model::KeyTemplates& keys) {
    if (indexed_ != &keys) {
        codes_.assign(keys.names.size(), std::nullopt);
        lengths_.assign(keys.names.size(), 0);
        for (int k = 0; k < keys.keyCount(); ++k) {
            const auto first = keys.samples.begin() + keys.sampleStarts[k];
            const std::vector<uint32_t> samples(first, first + keys.sampleCounts[k]);
            lengths_[k] = std::accumulate(samples.begin(), samples.end(), uint64_t{0});
            if (std::optional<protocols::DecodedSignal> decoded = protocols::Decode(samples))
                codes_[k] = decoded->code;
        }
        indexed_ = &keys;
    }
    for (size_t k = 0; k < codes_.size(); ++k)
        if (codes_[k] && *codes_[k] == code) return static_cast<int>(k);
    return -1;
}

// Hears the receiver's own recognizer.
class NetworkReceiverInput::Observer : public capture::PressObserver {
  public:
    explicit Observer(NetworkReceiverInput& input) : input_(input) {}
    void OnPress(const capture::RecognisedPress& press) override {
        input_.recognised_ = true;
        ++input_.status_.presses;
        input_.tracker_.OnRecognised(press.keyIndex, press.codeStartUs + input_.recognizerOffsetUs_,
                                     press.codeEndUs + input_.recognizerOffsetUs_);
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
      tracker_(receiver_.name, times) {
    recognizer_->AddPressObserver(*observer_);
    tracker_.AddObserver(*relay_);
    status_.name = receiver_.name;
    status_.topic = receiver_.topic;
}

NetworkReceiverInput::~NetworkReceiverInput() = default;

void NetworkReceiverInput::OnMessage(std::string_view message, uint64_t nowUs, int64_t unixMs) {
    ++status_.messages;
    status_.lastMessageUnixMs = unixMs;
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

void NetworkReceiverInput::Feed(const std::vector<uint32_t>& durations, bool isStream, uint64_t nowUs) {
    std::vector<uint32_t> signal = durations;
    const uint64_t length = std::accumulate(signal.begin(), signal.end(), uint64_t{0});
    if (!isStream) {
        // A device's message holds one signal, mark first; the pause before it is the time since the
        // last one less this one's length (devices publish at the end of a signal).
        if (signal.size() % 2 == 0) signal.pop_back();  // a trailing space belongs to the pause
        uint64_t pause = kLongestPauseUs;
        if (heardAny_) {
            const uint64_t elapsed = nowUs - lastArrivalUs_;
            pause = elapsed > length ? elapsed - length : 0;
        }
        signal.insert(signal.begin(),
                      static_cast<uint32_t>(std::clamp(pause, kLeastPauseUs, kLongestPauseUs)));
    }
    recognised_ = false;
    for (uint32_t d : signal) {
        recognizer_->ProcessDuration(d);
        signalUs_ += d;
    }
    // The message's end is a silence: a framed candidate still waiting is complete.
    recognizer_->OnSilence();
    lastArrivalUs_ = nowUs;
    heardAny_ = true;
    if (recognised_) return;
    // A repeat frame of the button held (NEC's, Samsung's) continues the press.
    // The signal from its first mark: after the pause put before it, or the pause a node's stream
    // begins with.
    const size_t from =
        !isStream || (signal.size() > 1 && signal[0] >= capture::Recognizer::kSilenceFloorUs) ? 1 : 0;
    const protocols::DurationSpan heard(signal.data() + from, signal.size() - from);
    const uint64_t heardUs = std::accumulate(heard.begin(), heard.end(), uint64_t{0});
    for (protocols::DurationSpan frame : protocols::SplitFrames(heard)) {
        if (protocols::IsRepeatFrame(frame)) {
            tracker_.OnRepeatFrame(signalUs_ - heardUs, signalUs_);
            break;
        }
    }
}

void NetworkReceiverInput::MatchCode(const NetworkPayload& payload, uint64_t nowUs) {
    // No durations: the recognizer's window no longer lines up with what comes next. The device
    // published at the code's end; where it began is that less the code's length, as far back as
    // the signal before allows.
    const uint64_t before = signalUs_;
    const uint64_t now = SignalNow(nowUs);
    const auto startOf = [&](uint64_t lengthUs) { return now - std::min(lengthUs, now - before); };
    recognizer_->DiscardWindow();
    recognizerOffsetUs_ += now - signalUs_;
    signalUs_ = now;
    lastArrivalUs_ = nowUs;
    heardAny_ = true;
    if (payload.content == Content::RepeatFrame) {
        tracker_.OnRepeatFrame(startOf(kRepeatFrameUs), now);
        return;
    }
    const std::optional<ReceivedIrCode> received = IrCodeOf(payload.code);
    const std::shared_ptr<const model::KeyTemplates> keys = db_.Templates();
    const int key = received && keys ? codes_.Find(received->code, *keys) : -1;
    if (key < 0) {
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
    ++status_.presses;
    const uint64_t start = startOf(codes_.LengthUs(key));
    if (payload.repeat && tracker_.heldKey() == key) {
        tracker_.OnRepeatFrame(start, now);
        return;
    }
    tracker_.OnRecognised(key, start, now, received->toggle ? static_cast<int>(*received->toggle) : -1);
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
    if (!heardAny_ || nowUs < lastArrivalUs_ + kTransportGraceUs) return;
    tracker_.OnSilence(SignalNow(nowUs - kTransportGraceUs));
}

uint64_t NetworkReceiverInput::dueUs() const {
    const uint64_t release = tracker_.NextDeadlineUs();
    if (release == UINT64_MAX || !heardAny_) return UINT64_MAX;
    return lastArrivalUs_ + (release > signalUs_ ? release - signalUs_ : 0) + kTransportGraceUs;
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
