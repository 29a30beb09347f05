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
#include "actions/press_repeat_counter.h"
#include "capture/press_observer.h"

namespace zembrix::actions {

// Seconds to wait before the next attempt after `failures` failed ones in a row: 1, 2, 4, 8, then 10.
int MqttReconnectDelaySeconds(int failures);

// Tells a broker of every recognised key and lets it choose the Group in force (topics in
// mqtt_topics.h), with Home Assistant's discovery configs kept up to date.
//
// Recognition only hands a press to a bounded queue (the oldest dropped and counted when it is
// full); one thread of the bridge's own does all the network work, so the Entries act the same
// whether or not the broker is reachable. The thread connects, reconnects after a loss with
// back-off up to 10 s, and reports each change of its condition once through hooks.report
// ("MQTT: connected to ...", "MQTT: cannot connect to ...: reason").
class MqttBridge : public capture::PressObserver {
  public:
    static constexpr size_t kQueueLimit = 256;
    // A press not sent within this time is dropped: a late button would surprise whoever pressed it.
    static constexpr std::chrono::seconds kStalePress{10};
    // The key and Group names are looked at this often besides every change notice.
    static constexpr std::chrono::milliseconds kCatalogPoll{500};

    struct Hooks {
        // A change of the connection's condition, on the bridge's thread. Must not block.
        std::function<void(const std::string& text)> report;
        // A line for the debug log (a group/set naming no Group), on the bridge's thread.
        std::function<void(const std::string& text)> debugLine;
    };
    // The learned key names in key order; called on the bridge's thread.
    using KeyNames = std::function<std::vector<std::string>()>;

    MqttBridge(GroupControl& groups, KeyNames keyNames, Hooks hooks);
    ~MqttBridge() override;
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Connects with `options` (stopping a previous connection first) and keeps at it until Stop.
    void Start(const MqttOptions& options);
    // Publishes "offline", disconnects and waits for the thread.
    void Stop();

    // The recognition thread: queues the press and returns.
    void OnPress(const capture::RecognisedPress& press) override;
    // The key or Group names or the Group in force changed; any thread.
    void CatalogChanged();

    bool running() const { return running_.load(std::memory_order_acquire); }
    bool connected() const { return connected_.load(std::memory_order_acquire); }
    // Presses dropped so far: the queue was full, or the broker was away too long.
    uint64_t droppedPresses() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    friend class MqttSession;
    struct QueuedPress {
        int keyIndex;
        int repeat;
        std::chrono::steady_clock::time_point queuedAt;
    };

    void Wake();
    std::vector<QueuedPress> TakeQueue();
    bool HasQueued();

    GroupControl& groups_;
    KeyNames keyNames_;
    Hooks hooks_;
    int wakeFd_ = -1;  // an eventfd the thread polls beside the broker's socket

    PressRepeatCounter repeats_;  // recognition thread only
    std::mutex queueMutex_;       // guards queue_
    std::deque<QueuedPress> queue_;
    std::atomic<uint64_t> dropped_{0};

    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> catalogChanged_{false};
    std::atomic<bool> connected_{false};
    std::thread thread_;
};

}  // namespace zembrix::actions
