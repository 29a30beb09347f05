#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actions/lircd_button_events.h"
#include "actions/lircd_listener.h"
#include "actions/lircd_protocol.h"
#include "capture/debug_log.h"
#include "capture/press_event.h"
#include "capture/press_observer.h"
#include "model/key_database.h"

namespace zembrix::actions {

struct LircdOptions {
    std::string socketPath;                // the Unix socket; empty for none
    std::optional<lircd::TcpAddress> tcp;  // no authentication: see ListenTcp
    std::string remoteName = lircd::kDefaultRemoteName;
    bool releaseEvents = false;  // "<key>_UP" once a held button is let go
};

// Serves button presses to LIRC programs (irw, irexec, Kodi, ...) as lircd does: every recognised
// key is one line to every connected client, a held button a run of repeats, and the commands
// VERSION, LIST and SEND_ONCE are answered.
//
// The press tracker hands each press event over through a small ring and a wake-up; a thread of the server's
// own formats the lines and writes them without blocking, so neither recognition nor the other
// clients wait for a slow one. A client that stops reading is dropped once kMaxQueuedBytes wait
// for it. Every message to a client is queued whole, so a broadcast never lands inside a reply.
//
// The thread sleeps until something happens: a press event, a client, a key edit (KeysChanged).
// At most kMaxClients are served; one more is told so with an ERROR reply and closed at once, and
// so is a client that comes while no descriptor is left.
class LircdServer : public capture::PressObserver, public capture::PressEventObserver {
  public:
    static constexpr size_t kMaxQueuedBytes = 64 * 1024;
    static constexpr int kMaxClients = 64;

    // `debugLog` (may be null) gets a line for each client dropped.
    explicit LircdServer(const model::KeyDatabase& db, capture::DebugLog* debugLog = nullptr);
    ~LircdServer() override;
    LircdServer(const LircdServer&) = delete;
    LircdServer& operator=(const LircdServer&) = delete;

    // Opens the sockets and starts serving; the reason when a socket cannot be opened (then
    // nothing is served). Serving already: stops first.
    std::string Start(const LircdOptions& options);
    // Ends the press in progress (its release, with release events), writes what it can of what is
    // queued, closes the clients and removes the socket file.
    void Stop();
    bool serving() const { return serving_.load(std::memory_order_acquire); }

    // Where SEND_ONCE sends; set before Start. Without it SEND_ONCE is refused with ERROR.
    void SetTransmitter(lircd::CommandAnswers::Transmit transmit) {
        answers_.SetTransmitter(std::move(transmit));
    }

    // Connected clients; any thread.
    int clientCount() const { return clientCount_.load(std::memory_order_acquire); }
    // Clients refused so far (over kMaxClients, or no descriptor left); any thread.
    uint64_t refusedCount() const { return refusedCount_.load(std::memory_order_acquire); }

    // The learned keys changed: clients are told to ask LIST again. Any thread; cheap (one wake-up).
    void KeysChanged();

    // Every receiver's presses (capture::PressEventObserver, on the recognition thread): a line as a
    // press begins, one per repeat with the tracker's count, "_UP" on its release. A network
    // receiver's lines name it in the remote column ("zembrix@bedroom"); its presses are tracked
    // apart from the others', so a press in one room neither ends nor counts one in another.
    void OnPressEvent(const capture::PressEvent& event) override;
    // Recognitions themselves say nothing more: the press events carry them.
    void OnPress(const capture::RecognisedPress&) override {}

  private:
    // What the press tracker hands over.
    using Signal = lircd::ButtonEvent;
    struct Client {
        int fd = -1;
        std::string input;      // a command line not yet ended
        bool skipLine = false;  // the rest of an over-long line is dropped
        std::string output;     // queued, from `sent` on
        size_t sent = 0;
        bool closed = false;
    };
    static constexpr size_t kRingSize = 1024;

    void HandOver(const Signal& signal);
    void Run();
    int PollTimeoutMs() const;
    void TakeSignals();
    void Broadcast(const std::vector<lircd::ButtonEvent>& events);
    void BroadcastText(const std::string& text);
    void Queue(Client& client, const std::string& text);
    void Flush(Client& client);
    void Drop(Client& client, const char* why);
    void Accept(int listenFd);
    // Takes a waiting connection while no descriptor is left, by giving up the spare one for it.
    bool RefuseWithSpare(int listenFd);
    void Refuse(int fd, const char* why);
    void ReadCommands(Client& client);
    // Takes the learned keys again when they changed, to be announced.
    void RefreshKeys();
    void CloseAll();

    const model::KeyDatabase& db_;
    capture::DebugLog* debugLog_;
    lircd::CommandAnswers answers_;
    LircdOptions options_;

    std::mutex ringMutex_;
    std::array<Signal, kRingSize> ring_{};
    size_t ringHead_ = 0;
    size_t ringCount_ = 0;
    uint64_t ringLost_ = 0;

    std::atomic<bool> serving_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> clientCount_{0};
    std::atomic<uint64_t> refusedCount_{0};
    int wakeFd_ = -1;
    int spareFd_ = -1;  // kept open so that a client can be refused when the descriptors run out
    int unixFd_ = -1;
    int tcpFd_ = -1;
    uint64_t socketInode_ = 0;  // the socket file is removed at the end only while it is still ours
    std::thread thread_;

    // Server thread.
    std::vector<Client> clients_;
    std::map<std::string, int> heldKeys_;  // by receiver: the press whose release is still to come
    std::shared_ptr<const model::KeyTemplates> keys_;
    uint64_t keysVersion_ = 0;
    bool keysChanged_ = false;  // not yet announced to the clients
    // Accepting pauses until then when no descriptor is left even for a refusal.
    bool acceptPaused_ = false;
    int64_t acceptResumeMs_ = 0;
    std::vector<Signal> taken_;
    std::vector<lircd::ButtonEvent> events_;
};

}  // namespace zembrix::actions
