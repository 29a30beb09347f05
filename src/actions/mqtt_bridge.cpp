#include "actions/mqtt_bridge.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "actions/mosquitto_library.h"
#include "actions/mqtt_messages.h"
#include "actions/mqtt_topics.h"
#include "actions/network_receiver_payload.h"

namespace zembrix::actions {

int MqttReconnectDelaySeconds(int failures) {
    if (failures <= 1) return 1;
    return failures >= 5 ? 10 : std::min(10, 1 << (failures - 1));
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeepAliveSeconds = 30;
// Idle, the thread wakes this often for the keepalive: libmosquitto pings once the keepalive has
// passed since the last packet, and waking only at the keepalive itself could just miss it.
constexpr auto kKeepAliveCheck = std::chrono::seconds(kKeepAliveSeconds / 2);
// A pause this long or longer opens a chunk of durations: it is the silence before the signal.
constexpr uint32_t kPauseUs = 10000;
constexpr int kQosOnce = 0;
constexpr int kQosAtLeastOnce = 1;
constexpr auto kShutdownFlush = std::chrono::seconds(3);

// The broker's host as the resolver sees it: a clear reason for a mistyped name instead of the
// library's "Lookup error.".
std::optional<std::string> LookupFailure(const std::string& host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found) ::freeaddrinfo(found);
    if (rc == 0) return std::nullopt;
    return std::string("cannot find the host ") + host + " (" + ::gai_strerror(rc) + ")";
}

uint64_t SteadyUs(Clock::time_point at) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count());
}

int64_t UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// One connection's life on the bridge's thread: the libmosquitto handle driven by the thread's own
// poll (the broker's socket beside the bridge's wake-up), so that a queued press goes out at once
// and a stop is never stuck behind a connection attempt.
class MqttSession {
  public:
    MqttSession(MqttBridge& bridge, MqttOptions options)
        : bridge_(bridge),
          options_(std::move(options)),
          topics_(options_.node),
          brokerText_(MqttAddressText(options_.address)),
          receivers_(NetworkSet(bridge)) {
        bridge_.wantDurations_.store(options_.publishDurations || options_.infraredEntity,
                                     std::memory_order_release);
        std::string error;
        lib_ = OpenMosquitto(error);
        if (lib_ == nullptr) {
            Report("MQTT: cannot load libmosquitto: " + error);
            return;
        }
        const std::string id = "zembrix-" + options_.node + "-" + std::to_string(::getpid());
        mosq_ = lib_->create(id.c_str(), true, this);
    }
    ~MqttSession() {
        bridge_.wantDurations_.store(false, std::memory_order_release);
        if (mosq_) lib_->destroy(mosq_);
    }
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    void Run() {
        if (!mosq_ || !Configure()) return;
        while (!bridge_.stopping_.load(std::memory_order_acquire)) {
            if (!open_ && Clock::now() >= nextAttempt_) Connect();
            Poll();
            ApplyReceivers();
            if (receivers_) receivers_->OnTime(SteadyUs(Clock::now()));
            if (connected_) {
                PublishPresses();
                PublishCatalog(false);
                PublishDurations();
            } else {
                DropStalePresses();
            }
            ShareReceiverStatus();
        }
        SendWhatIsQueued();
        Shutdown();
    }

  private:
    static std::unique_ptr<NetworkReceiverSet> NetworkSet(MqttBridge& bridge) {
        if (bridge.networkDb_ == nullptr) return nullptr;
        NetworkReceiverInput::Hooks hooks{bridge.networkEvents_, bridge.hooks_.report,
                                          bridge.hooks_.debugLine};
        return std::make_unique<NetworkReceiverSet>(*bridge.networkDb_, *bridge.networkActive_,
                                                    std::move(hooks));
    }

    // The list as set last, subscribed when connected.
    void ApplyReceivers() {
        if (!receivers_) return;
        {
            std::lock_guard lock(bridge_.receiversMutex_);
            if (!bridge_.receiversChanged_) return;
            bridge_.receiversChanged_ = false;
            receivers_->SetPressTimes(bridge_.pressTimes_);
            receivers_->Replace(bridge_.receivers_);
            receiversTouched_ = true;
        }
        if (connected_) SubscribeReceivers();
    }

    void SubscribeReceivers() {
        if (!receivers_) return;
        for (const std::string& topic : receivers_->Topics()) {
            if (std::find(subscribed_.begin(), subscribed_.end(), topic) != subscribed_.end()) continue;
            lib_->subscribe(mosq_, nullptr, topic.c_str(), kQosOnce);
            subscribed_.push_back(topic);
        }
    }

    void ShareReceiverStatus() {
        if (!receivers_ || !receiversTouched_) return;
        receiversTouched_ = false;
        std::vector<NetworkReceiverStatus> status = receivers_->Status();
        {
            std::lock_guard lock(bridge_.receiversMutex_);
            bridge_.receiverStatus_ = std::move(status);
        }
        if (bridge_.hooks_.receiversChanged) bridge_.hooks_.receiversChanged();
    }

    bool Configure() {
        lib_->intOption(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        lib_->intOption(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        lib_->connectCallbackSet(
            mosq_, [](mosquitto*, void* self, int rc) { static_cast<MqttSession*>(self)->OnConnack(rc); });
        lib_->publishCallbackSet(mosq_, [](mosquitto*, void* self, int mid) {
            static_cast<MqttSession*>(self)->acknowledged_ = mid;
        });
        lib_->messageCallbackSet(mosq_, [](mosquitto*, void* self, const mosquitto_message* message) {
            static_cast<MqttSession*>(self)->OnMessage(*message);
        });
        lib_->logCallbackSet(mosq_, [](mosquitto*, void* self, int level, const char* text) {
            if (level == MOSQ_LOG_ERR && text) static_cast<MqttSession*>(self)->lastLibraryError_ = text;
        });
        const char offline[] = "offline";
        lib_->willSet(mosq_, topics_.availability.c_str(), sizeof offline - 1, offline, kQosAtLeastOnce,
                      true);
        if (!options_.address.user.empty()) {
            const char* password = options_.password.empty() ? nullptr : options_.password.c_str();
            lib_->usernamePwSet(mosq_, options_.address.user.c_str(), password);
        }
        if (options_.address.tls) {
            // The system's CA store: a broker with a certificate from a public or locally installed
            // authority, host name checked.
            const int rc = lib_->intOption(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                Report("MQTT: cannot use TLS: " + std::string(lib_->errorText(rc)));
                return false;
            }
        }
        return true;
    }

    void Connect() {
        refusal_.clear();
        lastLibraryError_.clear();
        if (std::optional<std::string> failure = LookupFailure(options_.address.host)) {
            Failed(*failure);
            return;
        }
        errno = 0;
        const int rc = lib_->connectAsync(mosq_, options_.address.host.c_str(), options_.address.port,
                                          kKeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            Failed(Reason(rc));
            return;
        }
        open_ = true;
    }

    void Poll() {
        pollfd fds[2] = {{bridge_.wakeFd_, POLLIN, 0}, {-1, 0, 0}};
        const int socket = open_ ? lib_->socket(mosq_) : -1;
        if (socket >= 0)
            fds[1] = {socket, static_cast<short>(POLLIN | (lib_->wantWrite(mosq_) ? POLLOUT : 0)), 0};
        ::poll(fds, 2, TimeoutMs());
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = ::read(bridge_.wakeFd_, &count, sizeof count);
        }
        if (!open_) return;
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) Step(lib_->loopRead(mosq_, 1));
        if (open_ && (fds[1].revents & POLLOUT)) Step(lib_->loopWrite(mosq_, 1));
        if (open_) Step(lib_->loopMisc(mosq_));
        if (open_ && lib_->socket(mosq_) < 0) Step(MOSQ_ERR_CONN_LOST);
    }

    // Until the next thing due: a connection attempt, the keepalive, a release of a network
    // receiver's press, durations to publish. Nothing else wakes the thread but its eventfd and
    // the broker's socket.
    int TimeoutMs() const {
        const auto now = Clock::now();
        Clock::time_point due = open_ ? now + kKeepAliveCheck : nextAttempt_;
        if (receivers_) {
            const uint64_t releaseUs = receivers_->dueUs();
            if (releaseUs != UINT64_MAX) {
                const auto release = Clock::time_point(std::chrono::microseconds(releaseUs));
                due = std::min(due, release);
            }
        }
        if (connected_ && durationsDue_ != Clock::time_point::max()) due = std::min(due, durationsDue_);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        return static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 60000));
    }

    void Step(int rc) {
        if (rc == MOSQ_ERR_SUCCESS) return;
        const std::string reason = Reason(rc);
        if (lib_->socket(mosq_) >= 0) lib_->disconnect(mosq_);
        open_ = false;
        if (connected_) {
            SetConnected(false);
            ++failures_;
            nextAttempt_ = Clock::now() + std::chrono::seconds(MqttReconnectDelaySeconds(failures_));
            Report("MQTT: lost the connection to " + brokerText_ + ": " + reason);
            return;
        }
        Failed(reason);
    }

    void Failed(const std::string& reason) {
        ++failures_;
        nextAttempt_ = Clock::now() + std::chrono::seconds(MqttReconnectDelaySeconds(failures_));
        Report("MQTT: cannot connect to " + brokerText_ + ": " + reason);
    }

    std::string Reason(int rc) const {
        if (!refusal_.empty()) return refusal_;
        switch (rc) {
            case MOSQ_ERR_ERRNO:
                return errno != 0 ? std::strerror(errno) : "connection closed";
            case MOSQ_ERR_TLS:
            case MOSQ_ERR_TLS_HANDSHAKE:
                return "TLS failed" + (lastLibraryError_.empty() ? "" : " (" + lastLibraryError_ + ")");
            case MOSQ_ERR_CONN_LOST:
                return "the broker closed the connection";
            default:
                return lib_->errorText(rc);
        }
    }

    void OnConnack(int rc) {
        if (rc != 0) {
            refusal_ = "the broker refused the connection (" + std::string(lib_->connackText(rc)) + ")";
            return;
        }
        failures_ = 0;
        published_ = {};
        subscribed_.clear();
        lib_->subscribe(mosq_, nullptr, topics_.groupSet.c_str(), kQosAtLeastOnce);
        // What an earlier run left retained there names the components to retract.
        lib_->subscribe(mosq_, nullptr, topics_.deviceConfig.c_str(), kQosOnce);
        SubscribeReceivers();
        // The per-entity configs of earlier versions go: the device config replaces them, and
        // both would show every entity twice.
        Publish(topics_.eventConfig, "", kQosAtLeastOnce, true);
        Publish(topics_.selectConfig, "", kQosAtLeastOnce, true);
        PublishCatalog(true);
        Publish(topics_.availability, "online", kQosAtLeastOnce, true);
        SetConnected(true);
        std::string text = "MQTT: connected to " + brokerText_ + " as node " + options_.node;
        const uint64_t dropped = bridge_.droppedPresses();
        if (dropped > reportedDrops_)
            text += " (" + std::to_string(dropped - reportedDrops_) + " presses dropped)";
        reportedDrops_ = dropped;
        Report(text);
    }

    void OnMessage(const mosquitto_message& message) {
        const std::string_view payload(static_cast<const char*>(message.payload),
                                       message.payloadlen > 0 ? static_cast<size_t>(message.payloadlen) : 0);
        if (topics_.deviceConfig == message.topic) {
            if (message.retain) TakeRetainedComponents(payload);
            return;
        }
        if (topics_.groupSet == message.topic) {
            OnGroupSet(message);
            return;
        }
        // A retained press is an old one; a retained availability is the device's state now.
        if (!receivers_) return;
        if (message.retain) {
            const std::string topic = message.topic;
            for (const NetworkReceiverStatus& status : receivers_->Status())
                if (status.topic == topic) return;
        }
        if (receivers_->OnMessage(message.topic, payload, SteadyUs(Clock::now()), UnixMs()))
            receiversTouched_ = true;
    }

    // The components of the device config an earlier run left: those not offered now are retracted
    // with the next publication.
    void TakeRetainedComponents(std::string_view payload) {
        const nlohmann::json config = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
        if (config.is_discarded() || !config.is_object() || !config.contains("cmps") ||
            !config["cmps"].is_object())
            return;
        for (const auto& [id, component] : config["cmps"].items()) {
            if (!component.is_object() || !component.contains("p") || !component["p"].is_string()) continue;
            if (component.size() == 1) continue;  // already a retraction
            if (publishedComponents_.count(id) == 0) retract_[id] = component["p"].get<std::string>();
        }
        if (!retract_.empty()) {
            published_.catalog.reset();
            bridge_.catalogChanged_.store(true, std::memory_order_release);
        }
    }

    // A Group name from group/set. A retained one is an old command, not a press of today: ignored.
    void OnGroupSet(const mosquitto_message& message) {
        if (message.retain) return;
        std::string name(static_cast<const char*>(message.payload), static_cast<size_t>(message.payloadlen));
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!bridge_.groups_.SetByName(name)) {
            if (bridge_.hooks_.debugLine)
                bridge_.hooks_.debugLine("MQTT: " + topics_.groupSet + " names no Group: \"" + name + "\"\n");
            return;
        }
        bridge_.catalogChanged_.store(true, std::memory_order_release);
    }

    void PublishPresses() {
        std::vector<MqttBridge::QueuedPress> presses = bridge_.TakeQueue();
        if (presses.empty()) return;
        const std::vector<std::string> keys = bridge_.keyNames_();
        const std::string group = bridge_.groups_.inForce();
        const auto now = Clock::now();
        for (const MqttBridge::QueuedPress& press : presses) {
            if (now - press.queuedAt > MqttBridge::kStalePress) {
                bridge_.dropped_.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            const capture::PressEvent& event = press.event;
            if (event.keyIndex < 0 || event.keyIndex >= static_cast<int>(keys.size())) continue;
            const std::string& key = keys[event.keyIndex];
            const std::string message = PressEventMessage(key, group, event);
            // The button topic keeps what it always carried, one message per code of a press;
            // the event topic has every event.
            if (event.kind == capture::PressEventKind::Press || event.kind == capture::PressEventKind::Repeat)
                Publish(topics_.button, message, kQosOnce, false);
            Publish(topics_.events, message, kQosOnce, false);
            if (event.kind == capture::PressEventKind::Short || event.kind == capture::PressEventKind::Long ||
                event.kind == capture::PressEventKind::Double)
                Publish(topics_.Trigger(capture::PressEventName(event.kind)), key, kQosOnce, false);
        }
    }

    void PublishDurations() {
        const std::vector<uint32_t> durations = bridge_.TakeQuietDurations(Clock::now(), durationsDue_);
        if (durations.empty()) return;
        if (options_.publishDurations)
            Publish(topics_.durations, ZembrixDurationsMessage(durations), kQosOnce, false);
        if (options_.infraredEntity)
            Publish(topics_.infrared, InfraredTimingsMessage(durations, durations.front() < kPauseUs),
                    kQosOnce, false);
    }

    void DropStalePresses() {
        std::lock_guard lock(bridge_.queueMutex_);
        const auto now = Clock::now();
        while (!bridge_.queue_.empty() && now - bridge_.queue_.front().queuedAt > MqttBridge::kStalePress) {
            bridge_.queue_.pop_front();
            bridge_.dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // The retained state, published again only where it differs from what the broker has from us.
    void PublishCatalog(bool force) {
        const bool changed = bridge_.catalogChanged_.exchange(false, std::memory_order_acq_rel);
        if (!force && !changed) return;
        const DiscoveryCatalog catalog{bridge_.keyNames_(), bridge_.groups_.names(), options_.infraredEntity};
        const std::string inForce = bridge_.groups_.inForce();
        if (!published_.catalog || *published_.catalog != catalog) {
            const std::map<std::string, std::string> components = DeviceComponents(catalog);
            for (const auto& [id, platform] : publishedComponents_)
                if (components.count(id) == 0) retract_[id] = platform;
            for (const auto& [id, platform] : components) retract_.erase(id);
            Publish(topics_.deviceConfig, DeviceDiscoveryConfig(topics_, catalog, retract_), kQosAtLeastOnce,
                    true);
            retract_.clear();
            publishedComponents_ = components;
            published_.catalog = catalog;
        }
        if (!published_.inForce || *published_.inForce != inForce) {
            Publish(topics_.group, inForce, kQosAtLeastOnce, true);
            published_.inForce = inForce;
        }
    }

    void Publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
        lib_->publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                      retain);
    }

    // A stop right after a press (a replay that ended, a window closed) still sends it when the
    // connection is there or on its way; a broker that is away is not waited for.
    // Presses made just before a stop still go out, with the catalog they refer to, also when the
    // broker has not answered the connection yet (a loaded machine can take a second for that).
    void SendWhatIsQueued() {
        const auto deadline = Clock::now() + kShutdownFlush;
        // Stopped before the first attempt: what was queued meanwhile still gets its one chance.
        if (!open_ && failures_ == 0 && bridge_.HasQueued()) Connect();
        while (open_ && bridge_.HasQueued() && Clock::now() < deadline) {
            if (connected_) {
                PublishCatalog(false);
                PublishPresses();
                if (!bridge_.HasQueued()) return;
            }
            Poll();
        }
    }

    // "offline" by hand: the broker sends the last will only when a connection breaks. The
    // broker's answer to it is awaited and read before the socket is closed: a socket closed with
    // unread answers in it is reset, and a reset makes the broker drop whatever it had not read
    // yet (the last presses, "offline" itself), announcing the last will instead.
    void Shutdown() {
        if (!connected_) return;
        int mid = 0;
        const char offline[] = "offline";
        lib_->publish(mosq_, &mid, topics_.availability.c_str(), sizeof offline - 1, offline, kQosAtLeastOnce,
                      true);
        const auto deadline = Clock::now() + kShutdownFlush;
        while (open_ && acknowledged_ != mid && Clock::now() < deadline) Poll();
        if (!open_) return;
        lib_->disconnect(mosq_);
        SetConnected(false);
        while (lib_->wantWrite(mosq_) && Clock::now() < deadline) {
            pollfd fd{lib_->socket(mosq_), POLLOUT, 0};
            if (fd.fd < 0 || ::poll(&fd, 1, 100) < 0) break;
            if (fd.revents & POLLOUT && lib_->loopWrite(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
        }
        DrainUntilClosed(lib_->socket(mosq_), deadline);
    }

    // After DISCONNECT the broker closes its side; reading up to that leaves nothing unread.
    static void DrainUntilClosed(int socket, Clock::time_point deadline) {
        if (socket < 0) return;
        ::shutdown(socket, SHUT_WR);
        char buffer[256];
        while (Clock::now() < deadline) {
            pollfd fd{socket, POLLIN, 0};
            if (::poll(&fd, 1, 100) < 0) return;
            if (!(fd.revents & (POLLIN | POLLERR | POLLHUP))) continue;
            if (::recv(socket, buffer, sizeof buffer, 0) <= 0) return;
        }
    }

    void SetConnected(bool connected) {
        connected_ = connected;
        bridge_.connected_.store(connected, std::memory_order_release);
    }

    // Each condition is told once, until it changes.
    void Report(const std::string& text) {
        if (text == lastReport_) return;
        lastReport_ = text;
        if (bridge_.hooks_.report) bridge_.hooks_.report(text);
    }

    MqttBridge& bridge_;
    const MqttOptions options_;
    const MqttTopics topics_;
    const std::string brokerText_;
    const MosquittoLibrary* lib_ = nullptr;
    mosquitto* mosq_ = nullptr;

    bool open_ = false;       // a socket exists (connecting or connected)
    bool connected_ = false;  // the broker accepted us
    int acknowledged_ = 0;    // the message id the broker acknowledged last
    int failures_ = 0;
    Clock::time_point nextAttempt_{};
    Clock::time_point durationsDue_ = Clock::time_point::max();
    std::string refusal_;           // the broker's answer to the last attempt, when it said no
    std::string lastLibraryError_;  // libmosquitto's last error line (TLS details)
    std::string lastReport_;
    uint64_t reportedDrops_ = 0;
    struct Published {
        std::optional<DiscoveryCatalog> catalog;
        std::optional<std::string> inForce;
    } published_;
    std::map<std::string, std::string> publishedComponents_;  // id -> platform, as last published
    std::map<std::string, std::string> retract_;              // to remove with the next publication
    std::unique_ptr<NetworkReceiverSet> receivers_;
    std::vector<std::string> subscribed_;
    bool receiversTouched_ = true;
};

MqttBridge::MqttBridge(GroupControl& groups, KeyNames keyNames, Hooks hooks)
    : groups_(groups),
      keyNames_(std::move(keyNames)),
      hooks_(std::move(hooks)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    groups_.SetChangeListener([this] { CatalogChanged(); });
}

MqttBridge::~MqttBridge() {
    Stop();
    groups_.SetChangeListener(nullptr);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void MqttBridge::Start(const MqttOptions& options) {
    Stop();
    // Opened here, before the session's thread: the thread is then as quick to its first connection
    // attempt as when the library came with the program (a runner replaying a short file is
    // stopped right after it starts). A failure is the session's to report.
    std::string error;
    OpenMosquitto(error);
    stopping_.store(false, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    {
        std::lock_guard lock(receiversMutex_);
        receiversChanged_ = true;  // the new session starts from the list as it is
    }
    thread_ = std::thread([this, options] {
        MqttSession session(*this, options);
        session.Run();
    });
}

void MqttBridge::Stop() {
    if (!thread_.joinable()) return;
    running_.store(false, std::memory_order_release);
    stopping_.store(true, std::memory_order_release);
    Wake();
    thread_.join();
    std::lock_guard lock(queueMutex_);
    queue_.clear();
    std::lock_guard durationsLock(durationsMutex_);
    durations_.clear();
}

void MqttBridge::EnableNetworkReceivers(const model::KeyDatabase& db, const model::ActiveValues& active,
                                        NetworkEvents events) {
    networkDb_ = &db;
    networkActive_ = &active;
    networkEvents_ = std::move(events);
}

void MqttBridge::SetNetworkReceivers(const std::vector<model::NetworkReceiver>& receivers) {
    {
        std::lock_guard lock(receiversMutex_);
        receivers_ = receivers;
        receiversChanged_ = true;
    }
    Wake();
}

void MqttBridge::SetPressTimes(const capture::PressTimes& times) {
    {
        std::lock_guard lock(receiversMutex_);
        pressTimes_ = times;
        receiversChanged_ = true;
    }
    Wake();
}

std::vector<NetworkReceiverStatus> MqttBridge::networkReceivers() const {
    std::lock_guard lock(receiversMutex_);
    return receiverStatus_;
}

uint64_t MqttBridge::refusedMessages() const {
    std::lock_guard lock(receiversMutex_);
    uint64_t refused = 0;
    for (const NetworkReceiverStatus& status : receiverStatus_) refused += status.refused;
    return refused;
}

void MqttBridge::OnPressEvent(const capture::PressEvent& event) { Queue(event); }

void MqttBridge::OnPress(const capture::RecognisedPress& press) {
    const int repeat = repeats_.Count(press.keyIndex, press.codeStartUs, press.codeEndUs);
    if (!recognitionsArePresses_.load(std::memory_order_acquire)) return;
    capture::PressEvent event;
    event.kind = repeat == 0 ? capture::PressEventKind::Press : capture::PressEventKind::Repeat;
    event.keyIndex = press.keyIndex;
    event.repeat = static_cast<unsigned>(repeat);
    event.atUs = press.codeEndUs;
    Queue(std::move(event));
}

void MqttBridge::Queue(capture::PressEvent event) {
    if (!running_.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.size() >= kQueueLimit) {
            queue_.pop_front();
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
        queue_.push_back({std::move(event), std::chrono::steady_clock::now()});
    }
    Wake();
}

void MqttBridge::OnDuration(capture::Duration duration) {
    if (!wantDurations_.load(std::memory_order_acquire)) return;
    bool first = false;
    {
        std::lock_guard lock(durationsMutex_);
        first = durations_.empty();
        if (durations_.size() < kDurationsLimit) durations_.push_back(duration);
        lastDurationAt_ = std::chrono::steady_clock::now();
    }
    // The first of a burst is enough: the thread then sleeps until the quiet is due.
    if (first) Wake();
}

std::vector<uint32_t> MqttBridge::TakeQuietDurations(std::chrono::steady_clock::time_point now,
                                                     std::chrono::steady_clock::time_point& dueAt) {
    std::lock_guard lock(durationsMutex_);
    if (durations_.empty()) {
        dueAt = std::chrono::steady_clock::time_point::max();
        return {};
    }
    if (now - lastDurationAt_ < kDurationsQuiet) {
        dueAt = lastDurationAt_ + kDurationsQuiet;
        return {};
    }
    dueAt = std::chrono::steady_clock::time_point::max();
    std::vector<uint32_t> taken;
    taken.swap(durations_);
    return taken;
}

void MqttBridge::CatalogChanged() {
    catalogChanged_.store(true, std::memory_order_release);
    Wake();
}

void MqttBridge::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

bool MqttBridge::HasQueued() {
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

std::vector<MqttBridge::QueuedPress> MqttBridge::TakeQueue() {
    std::lock_guard lock(queueMutex_);
    std::vector<QueuedPress> presses(queue_.begin(), queue_.end());
    queue_.clear();
    return presses;
}

}  // namespace zembrix::actions
