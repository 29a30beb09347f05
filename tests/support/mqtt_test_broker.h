/*
 * Starts a real mosquitto broker as a child process on a loopback port, and gives tests a
 * libmosquitto subscriber and a one-shot publisher that talk to it. TestBroker picks its port once
 * in the constructor and writes mosquitto.conf there, plus a password file when users are given.
 * Start spawns the broker and polls the port until it accepts; Stop sends SIGTERM and reaps the
 * process, and the destructor calls Stop. TestSubscriber connects in its constructor, subscribes
 * from the connect callback, and records each message under one mutex; a single condition variable
 * wakes WaitSubscribed and WaitFor. PublishOnce uses its own client and drives the network loop by
 * hand until the message has gone.
 */
#pragma once

// Debian's mosquitto broker on a free local port, and a libmosquitto subscriber that keeps what it
// receives, for tests and benchmarks that talk to a real broker.
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawnp so the broker inherits the test's environment.
extern char** environ;

namespace zembrix::testing {

// A port nobody listens on right now.
inline int FreeLocalPort() {
    // The address is value-initialised, so sin_port stays 0 and bind lets the kernel choose a
    // port; getsockname then reads back which one it chose.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order and is converted for the caller.
    return ntohs(address.sin_port);
}

// Readiness probe used by Start: true only when a TCP connect to the loopback port succeeds, that
// is, once something is listening there.
inline bool PortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed whatever the outcome, so each probe costs one short-lived connection.
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// Run as root, the broker would change to the user "mosquitto", who cannot read a test's private
// folder: it stays the user that runs the test.
inline std::string BrokerUserLine() {
    // With no password entry for the current uid the result is empty, and the config then has no
    // user line.
    const passwd* user = ::getpwuid(::getuid());
    return user ? std::string("user ") + user->pw_name + "\n" : std::string();
}

// A broker with its configuration in `folder`: anonymous clients, or only the users of a password
// file. Start and Stop may be repeated on the same port (a broker that goes away and comes back);
// it keeps nothing between runs, as a broker without persistence.
class TestBroker {
  public:
    // One login for the password file; the list given to the constructor decides between anonymous
    // and password-only access.
    struct User {
        std::string name;
        std::string password;
    };

    // The port is fixed here, so every Start and Stop cycle reuses the same port and url() stays
    // valid across restarts.
    explicit TestBroker(std::string folder, std::vector<User> users = {})
        : folder_(std::move(folder)), port_(FreeLocalPort()) {
        std::ofstream config(folder_ + "/mosquitto.conf");
        config << BrokerUserLine() << "listener " << port_ << " 127.0.0.1\n";
        // No users means anonymous clients are allowed; any users switches anonymous access off
        // and names the password file.
        if (users.empty()) {
            config << "allow_anonymous true\n";
        } else {
            config << "allow_anonymous false\npassword_file " << folder_ << "/passwords\n";
            // mosquitto_passwd -b adds to an existing file, so an empty one is created first and
            // each user is then added in turn.
            std::ofstream(folder_ + "/passwords").close();
            for (const User& user : users) {
                const std::string command = "mosquitto_passwd -b " + folder_ + "/passwords " + user.name +
                                            " " + user.password + " >/dev/null 2>&1";
                // A failed mosquitto_passwd run leaves configured_ false, so Start later returns
                // false without spawning anything.
                if (std::system(command.c_str()) != 0) return;
            }
        }
        configured_ = true;
    }
    ~TestBroker() { Stop(); }
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // True once the broker accepts connections.
    bool Start() {
        // Refuses to start when the constructor could not finish writing the configuration.
        if (!configured_) return false;
        // The usual install path is preferred; otherwise posix_spawnp searches PATH for the bare
        // name.
        const std::string program =
            std::filesystem::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : "mosquitto";
        std::string config = folder_ + "/mosquitto.conf";
        std::string quiet = folder_ + "/broker.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Redirects the broker's stderr (fd 2) to broker.log in the folder, appending so that
        // output from earlier runs is kept; the file is created with mode 0600.
        posix_spawn_file_actions_addopen(&actions, 2, quiet.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The argument vector is null-terminated; the const_casts only satisfy posix_spawnp's
        // char* const[] parameter.
        std::vector<char*> args = {const_cast<char*>(program.c_str()), const_cast<char*>("-c"), config.data(),
                                   nullptr};
        const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // On a failed spawn pid_ is reset so that Stop and the destructor have nothing to kill.
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        // Polls up to 500 times at 10 ms, about five seconds plus connect time. On timeout pid_
        // still holds the child, so Stop or the destructor still ends it.
        for (int tries = 0; tries < 500; ++tries) {
            if (PortAccepts(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Stop() {
        // Stop can be called repeatedly; after the first call pid_ is -1 and later calls return at
        // once.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Cleared after waitpid, so the next Start can spawn a fresh broker on the same port.
        pid_ = -1;
    }

    int port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  private:
    std::string folder_;
    int port_;
    // Set only at the end of a constructor that wrote every file; Start checks it.
    bool configured_ = false;
    // -1 means no broker is running; Start sets it and Stop clears it.
    pid_t pid_ = -1;
};

// A subscriber to `topics` on a local broker, on libmosquitto's own thread.
class TestSubscriber {
  public:
    // One received message; arrived is stamped with steady_clock in the message callback, so tests
    // can measure delivery time.
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
        std::chrono::steady_clock::time_point arrived;
    };

    // The object itself is passed as libmosquitto user data, and each captureless callback casts
    // it back. Clean session is requested, so the broker keeps no state for this client.
    TestSubscriber(int port, std::vector<std::string> topics) : topics_(std::move(topics)) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        // Runs on each successful connect (rc 0) and subscribes to every topic at QoS 1; a refused
        // connect subscribes nothing.
        mosquitto_connect_callback_set(mosq_, [](mosquitto* mosq, void* self, int rc) {
            if (rc != 0) return;
            auto* subscriber = static_cast<TestSubscriber*>(self);
            for (const std::string& topic : subscriber->topics_)
                mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
        });
        // Counts SUBACKs, one per subscribed topic; WaitSubscribed compares this count with
        // topics_.size().
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* subscriber = static_cast<TestSubscriber*>(self);
            std::lock_guard lock(subscriber->mutex_);
            ++subscriber->subscribed_;
            subscriber->changed_.notify_all();
        });
        // Runs on libmosquitto's thread. The listener is copied under the lock and called after it
        // is released, so a listener may call messages() or Clear() without deadlocking on the
        // non-recursive mutex.
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* subscriber = static_cast<TestSubscriber*>(self);
            // The payload is copied with its explicit length, so embedded zero bytes are kept.
            Message kept{message->topic,
                         std::string(static_cast<const char*>(message->payload),
                                     static_cast<size_t>(message->payloadlen)),
                         message->retain, std::chrono::steady_clock::now()};
            std::function<void(const Message&)> listener;
            {
                std::lock_guard lock(subscriber->mutex_);
                subscriber->messages_.push_back(kept);
                listener = subscriber->listener_;
                subscriber->changed_.notify_all();
            }
            if (listener) listener(kept);
        });
        // 30 s keepalive; the loop thread started next handles CONNACK and runs every callback.
        mosquitto_connect(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
    }
    // Disconnects first so that loop_stop without force can let the thread finish; destroy comes
    // last, after no callback can run.
    ~TestSubscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    // Called on the subscriber's thread for each message (set before messages are expected).
    void SetListener(std::function<void(const Message&)> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

    // True once every topic is subscribed.
    bool WaitSubscribed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before any wait, so an empty topic list or SUBACKs that already
        // arrived return true at once; false means the timeout passed first.
        return changed_.wait_for(lock, timeout, [this] { return subscribed_ >= topics_.size(); });
    }

    // The first message (from the oldest kept) for which `match` holds, waiting up to `timeout`.
    std::optional<Message> WaitFor(const std::function<bool(const Message&)>& match,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // Messages that arrived before the call count too, and the scan restarts from the oldest
        // on each wake-up, so the earliest match is returned. match runs under the lock and must
        // not call back into this subscriber.
        std::unique_lock lock(mutex_);
        std::optional<Message> found;
        changed_.wait_for(lock, timeout, [&] {
            for (const Message& message : messages_)
                if (match(message)) {
                    found = message;
                    return true;
                }
            return false;
        });
        // Empty when nothing matched within the timeout.
        return found;
    }
    std::optional<Message> WaitFor(const std::string& topic, const std::string& payload,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // Exact match on both topic and payload.
        return WaitFor([&](const Message& m) { return m.topic == topic && m.payload == payload; }, timeout);
    }

    // An empty topic returns every kept message; otherwise only messages whose topic is exactly
    // equal, in arrival order.
    std::vector<Message> messages(const std::string& topic = {}) const {
        std::lock_guard lock(mutex_);
        std::vector<Message> found;
        for (const Message& message : messages_)
            if (topic.empty() || message.topic == topic) found.push_back(message);
        return found;
    }
    // Drops kept messages only; the SUBACK count and the listener are left as they are.
    void Clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

  private:
    std::vector<std::string> topics_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // SUBACKs seen since construction; the connect callback subscribes again on every connect, so
    // this can exceed the topic count.
    size_t subscribed_ = 0;
    // Every message received, oldest first, until Clear.
    std::vector<Message> messages_;
    std::function<void(const Message&)> listener_;
};

// Publishes one message and waits until it has left (QoS 1), as mosquitto_pub would.
inline bool PublishOnce(int port, const std::string& topic, const std::string& payload, bool retain = false) {
    mosquitto_lib_init();
    // A separate client with no callbacks or user data, driven synchronously by mosquitto_loop
    // rather than a loop thread.
    mosquitto* mosq = mosquitto_new(nullptr, true, nullptr);
    bool sent = false;
    // A failed connect skips publishing and returns false; true only reports that the connection
    // was made and the publish was queued and flushed.
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS) {
        int mid = 0;
        // QoS 1 with the caller's retain flag; mid receives the message id.
        mosquitto_publish(mosq, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                          retain);
        // Each mosquitto_loop call waits up to 20 ms and handles one packet; it runs while output
        // is pending, at most 50 times (about one second), to get the PUBLISH onto the socket.
        for (int i = 0; i < 50 && mosquitto_want_write(mosq); ++i) mosquitto_loop(mosq, 20, 1);
        // A few more passes give the broker's PUBACK time to arrive before the disconnect.
        for (int i = 0; i < 5; ++i) mosquitto_loop(mosq, 20, 1);
        sent = true;
        mosquitto_disconnect(mosq);
    }
    // Reached whether or not the connect succeeded, so the client is always freed.
    mosquitto_destroy(mosq);
    return sent;
}

}  // namespace zembrix::testing
