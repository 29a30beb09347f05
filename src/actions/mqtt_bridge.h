#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "actions/group_control.h"
#include "actions/mqtt_options.h"
#include "actions/network_receiver.h"
#include "actions/press_repeat_counter.h"
#include "capture/press_event.h"
#include "capture/press_observer.h"
#include "capture/press_tracker.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/network_receivers.h"

namespace zembrix::actions {

// Seconds to wait before the next attempt after `failures` failed ones in a row: 1, 2, 4, 8, then 10.
int MqttReconnectDelaySeconds(int failures);

// Tells a broker of every press event and lets it choose the Group in force (topics in
// mqtt_topics.h), with Home Assistant's device discovery kept up to date; takes the receivers on
// the network as inputs (network_receiver.h).
//
// Press events only go to a bounded queue (the oldest dropped and counted when it is full); one
// thread of the bridge's own does all the network work, so the Entries act the same whether or not
// the broker is reachable. The thread connects, reconnects after a loss with back-off up to 10 s,
// and reports each change of its condition once through hooks.report ("MQTT: connected to ...",
// "MQTT: cannot connect to ...: reason"). Idle, it sleeps: it wakes for a press, a change of the
// catalog (CatalogChanged), a message from the broker, the broker's keepalive, and a release or a
// flush of durations that is due.
class MqttBridge : public capture::PressObserver, public capture::PressEventObserver {
  public:
    static constexpr size_t kQueueLimit = 256;
    // A press not sent within this time is dropped: a late button would surprise whoever pressed it.
    static constexpr std::chrono::seconds kStalePress{10};
    // The durations heard are published once the receiver has been quiet this long.
    static constexpr std::chrono::milliseconds kDurationsQuiet{30};
    static constexpr size_t kDurationsLimit = 4096;

    struct Hooks {
        // A change of the connection's condition, on the bridge's thread. Must not block.
        std::function<void(const std::string& text)> report;
        // A line for the debug log (a group/set naming no Group), on the bridge's thread.
        std::function<void(const std::string& text)> debugLine;
        // What networkReceivers() says has changed (a message came, the list changed), on the
        // bridge's thread. Must not block.
        std::function<void()> receiversChanged = {};
    };
    // The learned key names in key order; called on the bridge's thread.
    using KeyNames = std::function<std::vector<std::string>()>;
    // A press event of a network receiver, on the bridge's thread. Must not block: the runtime
    // hands it to the thread that runs the Entries, and to every press event observer (this
    // bridge included, which publishes it like a local one).
    using NetworkEvents = std::function<void(const capture::PressEvent& event)>;

    MqttBridge(GroupControl& groups, KeyNames keyNames, Hooks hooks);
    ~MqttBridge() override;
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Connects with `options` (stopping a previous connection first) and keeps at it until Stop.
    void Start(const MqttOptions& options);
    // Publishes "offline", disconnects and waits for the thread.
    void Stop();

    // Takes the receivers on the network as inputs: their messages are recognised against `db`'s
    // keys (with `active`'s tolerance and framing) and tracked into press events for `events`.
    // Once, before Start; both must outlive the bridge.
    void EnableNetworkReceivers(const model::KeyDatabase& db, const model::ActiveValues& active,
                                NetworkEvents events);
    // The receivers to listen to; any thread, at any time (subscribed at once when connected).
    void SetNetworkReceivers(const std::vector<model::NetworkReceiver>& receivers);
    // The long-press, double-press and release times the network receivers' presses are tracked
    // with (the Entries' times, as for the local receiver); any thread.
    void SetPressTimes(const capture::PressTimes& times);
    // Each network receiver's counts and last message; any thread.
    std::vector<NetworkReceiverStatus> networkReceivers() const;

    // Every press event (any thread, in order per receiver): queued for the button and event
    // topics and, for short / long / double, Home Assistant's device triggers.
    void OnPressEvent(const capture::PressEvent& event) override;
    // From then on only press events are published: recognitions (OnPress) no longer are. A
    // runtime that tracks presses calls it before Start.
    void UsePressEvents() { recognitionsArePresses_.store(false, std::memory_order_release); }
    // The recognition thread. Without UsePressEvents, each recognition is published as a press or
    // a repeat of the press before (a runtime that does not track presses).
    void OnPress(const capture::RecognisedPress& press) override;
    // The recognition thread: the durations heard, published when the options ask for them.
    void OnDuration(capture::Duration duration) override;
    // The key or Group names or the Group in force changed; any thread. Must be called for every
    // such change: the bridge does not look by itself (the database's catalog listener, the Group
    // control's change listener).
    void CatalogChanged();

    bool running() const { return running_.load(std::memory_order_acquire); }
    bool connected() const { return connected_.load(std::memory_order_acquire); }
    // Presses dropped so far: the queue was full, or the broker was away too long.
    uint64_t droppedPresses() const { return dropped_.load(std::memory_order_relaxed); }
    // Messages of network receivers refused as malformed so far.
    uint64_t refusedMessages() const;

  private:
    friend class MqttSession;
    struct QueuedPress {
        capture::PressEvent event;
        std::chrono::steady_clock::time_point queuedAt;
    };

    void Wake();
    void Queue(capture::PressEvent event);
    std::vector<QueuedPress> TakeQueue();
    bool HasQueued();
    // The durations heard since the last take, once quiet for kDurationsQuiet; empty otherwise.
    std::vector<uint32_t> TakeQuietDurations(std::chrono::steady_clock::time_point now,
                                             std::chrono::steady_clock::time_point& dueAt);

    GroupControl& groups_;
    KeyNames keyNames_;
    Hooks hooks_;
    int wakeFd_ = -1;  // an eventfd the thread polls beside the broker's socket

    PressRepeatCounter repeats_;  // recognition thread only
    std::atomic<bool> recognitionsArePresses_{true};
    std::mutex queueMutex_;  // guards queue_
    std::deque<QueuedPress> queue_;
    std::atomic<uint64_t> dropped_{0};

    std::atomic<bool> wantDurations_{false};  // the running session publishes them
    std::mutex durationsMutex_;               // guards durations_ and lastDurationAt_
    std::vector<uint32_t> durations_;
    std::chrono::steady_clock::time_point lastDurationAt_{};

    const model::KeyDatabase* networkDb_ = nullptr;
    const model::ActiveValues* networkActive_ = nullptr;
    NetworkEvents networkEvents_;
    mutable std::mutex receiversMutex_;  // guards the three below
    std::vector<model::NetworkReceiver> receivers_;
    capture::PressTimes pressTimes_;
    bool receiversChanged_ = false;
    std::vector<NetworkReceiverStatus> receiverStatus_;

    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> catalogChanged_{false};
    std::atomic<bool> connected_{false};
    std::thread thread_;
};

}  // namespace zembrix::actions
