#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/network_receiver_payload.h"
#include "capture/debug_log.h"
#include "capture/press_event.h"
#include "capture/press_tracker.h"
#include "capture/recognizer.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/network_receivers.h"

namespace zembrix::actions {

// How much later than its signal's own timing a network receiver's message may come and still
// continue the press it belongs to. A receiver on WiFi delivers as a rule tens of milliseconds after
// the signal ended, and now and then 100 to 200 ms late: its radio waking from power saving (beacons
// come about every 102 ms), TCP holding a small segment back, the broker and a busy host's threads
// adding their share. 200 ms covers that, and with a key's own release time (at most 200 ms) stays
// under the half second people usually leave between two presses of one button; quicker presses
// are told apart where the code says so (NEC's whole code, RC5's and RC6's toggle).
constexpr uint32_t kNetworkReleaseMarginUs = 200'000;

// The learned and imported keys by the code they decode to, rebuilt when the keys change.
class KeyCodeIndex {
  public:
    // Indexes `keys` unless they are indexed already; true when it indexed them anew.
    bool Index(const std::shared_ptr<const model::KeyTemplates>& keys);
    // The first key in key order whose code is `code` (toggle bits aside), -1 when none.
    int Find(const protocols::IrCode& code) const;
    // The code a key decodes to.
    const std::optional<protocols::IrCode>& CodeOf(int key) const;
    // The length of a found key's code in µs (its samples summed).
    uint64_t LengthUs(int key) const {
        return key >= 0 && static_cast<size_t>(key) < lengths_.size() ? lengths_[key] : 0;
    }
    size_t size() const { return codes_.size(); }

  private:
    std::shared_ptr<const model::KeyTemplates> indexed_;
    std::vector<std::optional<protocols::IrCode>> codes_;
    std::vector<uint64_t> lengths_;
};

// What a network receiver has done so far (the window lists them).
struct NetworkReceiverStatus {
    std::string name;
    std::string topic;
    uint64_t messages = 0;
    uint64_t refused = 0;
    uint64_t presses = 0;
    int64_t lastMessageUnixMs = 0;  // 0: nothing yet
    bool offline = false;           // the device said so on its availability topic
};

// One receiver on the network taken as an input: its messages go through the same recognition
// (one capture::Recognizer of its own) and press tracking (one capture::PressTracker of its own) as
// the local receiver's durations, or are matched by code. All on one thread (the bridge's).
//
// Its signal clock: the durations it heard, with the pauses between messages measured by their
// arrival (a device publishes at the end of a signal, so the pause before a message is the time
// since the last one less the message's own length); silence goes on in real time after the last
// message. Arrival moves with the network's delay, so:
// - a press ends after its key's release time plus kNetworkReleaseMarginUs of silence, so that a
//   copy or repeat frame the network held back still continues it;
// - a message that continues the held press is put where the remote sent it, one repeat period
//   after the one before, so that how long a button was held (a long press) does not depend on
//   the delay;
// - NEC's whole code after the key's own release time is a new press, as a remote sends it only
//   then (held, it sends repeat frames); so is a code whose toggle bit changed (RC5, RC6).
// A node's durations carry their own pauses and are taken as they are, with the local release times;
// only the silence after its last message waits the margin longer.
class NetworkReceiverInput {
  public:
    struct Hooks {
        std::function<void(const capture::PressEvent&)> event;  // every press event
        std::function<void(const std::string&)> report;         // a change worth saying once
        std::function<void(const std::string&)> debugLine;      // for the debug log
    };

    NetworkReceiverInput(model::NetworkReceiver receiver, const model::KeyDatabase& db,
                         const model::ActiveValues& active, Hooks hooks, capture::PressTimes times = {});
    ~NetworkReceiverInput();
    NetworkReceiverInput(const NetworkReceiverInput&) = delete;
    NetworkReceiverInput& operator=(const NetworkReceiverInput&) = delete;

    // A message on the receiver's topic, arrived at `nowUs` (a steady clock in µs).
    void OnMessage(std::string_view message, uint64_t nowUs, int64_t unixMs);
    // A message on the device's availability topic ("Online" / "Offline", any case).
    void OnAvailability(std::string_view message);
    void SetPressTimes(const capture::PressTimes& times);
    // Ends what is due by `nowUs` (a release, a short press); call at dueUs() or later.
    void OnTime(uint64_t nowUs);
    // When OnTime has something to do; UINT64_MAX when nothing is due.
    uint64_t dueUs() const;

    const model::NetworkReceiver& receiver() const { return receiver_; }
    // The device's own availability topic, empty when its kind has none known.
    const std::string& availabilityTopic() const { return availabilityTopic_; }
    NetworkReceiverStatus status() const;

  private:
    class Observer;
    class EventRelay;
    // What a message told the tracker, held until its place on the signal clock is known.
    struct Heard {
        int key = -1;  // -1: a repeat frame
        uint64_t startUs = 0;
        uint64_t endUs = 0;
        int toggle = -1;
    };
    void Feed(const std::vector<uint32_t>& durations, bool isStream, uint64_t nowUs);
    void MatchCode(const NetworkPayload& payload, uint64_t nowUs);
    // Tells the tracker what the message held, moved to where the remote sent it; `pauseUs` is the
    // pause before it that its arrival gave (`ownTiming`: the message said its pauses itself).
    void Track(std::vector<Heard> heard, uint64_t pauseUs, bool ownTiming);
    // The key's release time here (its protocol's, else the tracker's default) with the margin.
    uint32_t NetworkReleaseUsOf(int key) const;
    // How much longer than the signal's own silence a release by silence waits.
    uint64_t SilenceGraceUs() const;
    void RefreshKeys();
    // The receiver's signal clock at `nowUs`: the end of what it heard, plus the silence since.
    uint64_t SignalNow(uint64_t nowUs) const;
    void Refuse(const std::string& why);

    model::NetworkReceiver receiver_;
    std::string availabilityTopic_;
    const model::KeyDatabase& db_;
    Hooks hooks_;
    capture::DebugLog quietLog_;  // recognition's trace is the local receiver's alone
    struct NoDispatch : capture::KeyDispatcher {
        void DispatchKey(int) override {}
    } noDispatch_;
    std::unique_ptr<Observer> observer_;
    std::unique_ptr<EventRelay> relay_;
    std::unique_ptr<capture::Recognizer> recognizer_;
    capture::PressTracker tracker_;
    KeyCodeIndex codes_;
    capture::PressTimes times_;
    std::vector<uint32_t> localReleaseUs_;  // per key, its protocol's release time (0: none)
    std::vector<uint32_t> periodUs_;        // per key, its protocol's repeat period (0: none)
    std::vector<bool> codeStartsPress_;     // per key: held, its remote sends other frames
    std::vector<Heard> heard_;              // the recognizer's presses of the message being fed
    int heldToggle_ = -1;                   // of the press in progress, -1: none or unknown
    uint64_t heldLastStartUs_ = 0;          // where its last signal began
    uint64_t heldLastEndUs_ = 0;            // and ended

    // The signal clock: µs of signal heard (pauses between messages included), and where the
    // recognizer's own clock stands against it.
    uint64_t signalUs_ = 0;
    uint64_t recognizerOffsetUs_ = 0;
    uint64_t lastArrivalUs_ = 0;
    bool heardAny_ = false;
    bool recognised_ = false;  // the last durations fed completed a key

    NetworkReceiverStatus status_;
    bool toldRefusal_ = false;
};

// Every network receiver of a bridge, found by topic.
class NetworkReceiverSet {
  public:
    NetworkReceiverSet(const model::KeyDatabase& db, const model::ActiveValues& active,
                       NetworkReceiverInput::Hooks hooks)
        : db_(db), active_(active), hooks_(std::move(hooks)) {}

    void Replace(const std::vector<model::NetworkReceiver>& receivers);
    // The long-press and double-press times of the Entries (and the release time for keys without
    // their own), the same for every receiver.
    void SetPressTimes(const capture::PressTimes& times);
    // The topics to subscribe to: each receiver's, and its device's availability.
    std::vector<std::string> Topics() const;
    // True when the topic is a receiver's (or its availability's) and the message was taken.
    bool OnMessage(const std::string& topic, std::string_view message, uint64_t nowUs, int64_t unixMs);
    void OnTime(uint64_t nowUs);
    uint64_t dueUs() const;
    std::vector<NetworkReceiverStatus> Status() const;
    bool empty() const { return inputs_.empty(); }

  private:
    const model::KeyDatabase& db_;
    const model::ActiveValues& active_;
    NetworkReceiverInput::Hooks hooks_;
    capture::PressTimes times_;
    std::vector<std::unique_ptr<NetworkReceiverInput>> inputs_;
};

}  // namespace zembrix::actions
