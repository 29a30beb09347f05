#include "actions/mqtt_bridge.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "actions/mosquitto_library.h"
#include "actions/mqtt_messages.h"
#include "actions/mqtt_topics.h"

namespace zembrix::actions {

int MqttReconnectDelaySeconds(int failures) {
    if (failures <= 1) return 1;
    return failures >= 5 ? 10 : std::min(10, 1 << (failures - 1));
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeepAliveSeconds = 30;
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
          brokerText_(MqttAddressText(options_.address)) {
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
        if (mosq_) lib_->destroy(mosq_);
    }
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    void Run() {
        if (!mosq_ || !Configure()) return;
        while (!bridge_.stopping_.load(std::memory_order_acquire)) {
            if (!open_ && Clock::now() >= nextAttempt_) Connect();
            Poll();
            if (connected_) {
                PublishPresses();
                PublishCatalog(false);
            } else {
                DropStalePresses();
            }
        }
        SendWhatIsQueued();
        Shutdown();
    }

  private:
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

    int TimeoutMs() const {
        auto wait = std::chrono::milliseconds(MqttBridge::kCatalogPoll);
        if (!open_) {
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(nextAttempt_ - Clock::now()));
        }
        return static_cast<int>(std::max<int64_t>(0, wait.count()));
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
        lib_->subscribe(mosq_, nullptr, topics_.groupSet.c_str(), kQosAtLeastOnce);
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

    // A Group name from group/set. A retained one is an old command, not a press of today: ignored.
    void OnMessage(const mosquitto_message& message) {
        if (message.retain || topics_.groupSet != message.topic) return;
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
            if (press.keyIndex < 0 || press.keyIndex >= static_cast<int>(keys.size())) continue;
            Publish(topics_.button, ButtonMessage(keys[press.keyIndex], group, press.repeat), kQosOnce,
                    false);
        }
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
        const auto now = Clock::now();
        const bool changed = bridge_.catalogChanged_.exchange(false, std::memory_order_acq_rel);
        if (!force && !changed && now < nextCatalogCheck_) return;
        nextCatalogCheck_ = now + MqttBridge::kCatalogPoll;
        const std::vector<std::string> keys = bridge_.keyNames_();
        const std::vector<std::string> groups = bridge_.groups_.names();
        const std::string inForce = bridge_.groups_.inForce();
        if (!published_.keys || *published_.keys != keys) {
            Publish(topics_.eventConfig, EventDiscoveryConfig(topics_, keys), kQosAtLeastOnce, true);
            published_.keys = keys;
        }
        if (!published_.groups || *published_.groups != groups) {
            Publish(topics_.selectConfig, SelectDiscoveryConfig(topics_, groups), kQosAtLeastOnce, true);
            published_.groups = groups;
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
    Clock::time_point nextCatalogCheck_{};
    std::string refusal_;           // the broker's answer to the last attempt, when it said no
    std::string lastLibraryError_;  // libmosquitto's last error line (TLS details)
    std::string lastReport_;
    uint64_t reportedDrops_ = 0;
    struct Published {
        std::optional<std::vector<std::string>> keys;
        std::optional<std::vector<std::string>> groups;
        std::optional<std::string> inForce;
    } published_;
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
}

void MqttBridge::OnPress(const capture::RecognisedPress& press) {
    const int repeat = repeats_.Count(press.keyIndex, press.codeStartUs, press.codeEndUs);
    if (!running_.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.size() >= kQueueLimit) {
            queue_.pop_front();
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
        queue_.push_back({press.keyIndex, repeat, std::chrono::steady_clock::now()});
    }
    Wake();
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
