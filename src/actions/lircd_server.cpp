/*
 * Serves lircd clients from a thread of its own. The recognition thread puts press events into a
 * mutex-guarded ring and signals an eventfd. The server thread polls that eventfd, the Unix and
 * TCP listeners and every client, turns the events it takes into event lines and writes them with
 * non-blocking sends from a per-client output buffer. Commands are read line by line and answered
 * against key templates, which are reloaded whenever the database's version moves and then
 * announced to every client. Start must come before serving; Stop joins the thread, closes the
 * listeners and removes the socket file only while its inode is still the one Start recorded.
 */
#include "actions/lircd_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/realtime_priority.h"

namespace zembrix::actions {
namespace {

// The priority Run asks for with RequestRealtimePriority.
constexpr int kBelowCapture = 5;

// How long accepting rests when not even a refusal can be made (no descriptor left at all): the
// listening socket stays readable meanwhile, so waiting on it again at once would spin.
constexpr int kAcceptPauseMs = 250;

// The reply a refused connection gets before it is closed: a failure that names no command and
// carries only the reason.
std::string RefusalText(const char* why) { return lircd::Reply("", false, {why}); }

// Steady clock, so the deadline for a paused accept does not move when the wall clock is set.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Resetting to -1 makes a second call a no-op, so Stop followed by the destructor never closes a
// descriptor number that has since been reused.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// The eventfd and the spare descriptor live as long as the object and outlast each Start/Stop
// cycle. If eventfd fails, wakeFd_ stays negative and Start refuses; if the open fails,
// RefuseWithSpare gives up.
LircdServer::LircdServer(const model::KeyDatabase& db, capture::DebugLog* debugLog)
    : db_(db),
      debugLog_(debugLog),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      spareFd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    // The ring holds at most kRingSize signals, so TakeSignals never grows this vector on the
    // real-time thread.
    taken_.reserve(kRingSize);
}

LircdServer::~LircdServer() {
    // Stop comes first: the thread polls the wake-up descriptor, which must not be closed under
    // it.
    Stop();
    CloseFd(wakeFd_);
    CloseFd(spareFd_);
}

void LircdServer::KeysChanged() {
    // Only a wake-up is sent: the thread learns of the change itself, through the version check in
    // RefreshKeys, so a call with no new version announces nothing.
    if (!serving_.load(std::memory_order_acquire)) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

std::string LircdServer::Start(const LircdOptions& options) {
    // A second Start is a restart.
    Stop();
    if (wakeFd_ < 0) return "cannot serve LIRC clients: no wake-up descriptor";
    if (!options.socketPath.empty()) {
        lircd::Listener listener = lircd::ListenUnix(options.socketPath);
        if (listener.fd < 0) return listener.error;
        unixFd_ = listener.fd;
        struct stat info {};
        // The inode is kept so that Stop removes only this socket file, not one another process
        // has since created at the same path.
        if (::stat(options.socketPath.c_str(), &info) == 0) socketInode_ = info.st_ino;
    }
    if (options.tcp) {
        lircd::Listener listener = lircd::ListenTcp(*options.tcp);
        if (listener.fd < 0) {
            // A failed TCP listener also undoes the Unix one and its socket file, so a failed
            // Start leaves nothing open.
            CloseFd(unixFd_);
            ::unlink(options.socketPath.c_str());
            return listener.error;
        }
        tcpFd_ = listener.fd;
    }
    options_ = options;
    heldKeys_.clear();
    // Loads keys_ before the thread runs, so Broadcast and ReadCommands can dereference it.
    RefreshKeys();
    // After a restart, RefreshKeys sees the previous run's keys and marks a change; the new
    // clients have nothing to re-ask, so the mark is cleared.
    keysChanged_ = false;
    acceptPaused_ = false;
    {
        // Locked because HandOver reaches the ring from another thread.
        std::lock_guard lock(ringMutex_);
        ringCount_ = 0;
    }
    // Both flags are set before the thread starts, so it does not leave at once, and OnPressEvent
    // hands over from now on.
    stopping_.store(false, std::memory_order_release);
    serving_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
    return {};
}

void LircdServer::Stop() {
    // No thread: nothing to stop, so repeated calls and the destructor after a failed Start do
    // nothing.
    if (!thread_.joinable()) return;
    // New hand-overs end first; then stopping_ and the wake-up make poll return and the loop
    // leave.
    serving_.store(false, std::memory_order_release);
    stopping_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    // The listeners close only after the join, since the thread polls them until then.
    CloseFd(unixFd_);
    CloseFd(tcpFd_);
    struct stat info {};
    if (!options_.socketPath.empty() && ::stat(options_.socketPath.c_str(), &info) == 0 &&
        info.st_ino == socketInode_)
        ::unlink(options_.socketPath.c_str());
}

void LircdServer::OnPressEvent(const capture::PressEvent& event) {
    if (!serving_.load(std::memory_order_acquire)) return;
    // Release events are handed over whatever the option: the server ends the press it tracks.
    if (const std::optional<lircd::ButtonEvent> line = lircd::LineEventOf(event, true)) HandOver(*line);
}

void LircdServer::HandOver(const Signal& signal) {
    {
        std::lock_guard lock(ringMutex_);
        if (ringCount_ == kRingSize) {
            ++ringLost_;  // the server thread is far behind; the newest press is the one to lose
            return;
        }
        // The slot after the last queued one, wrapping around: head 1020 and count 10 write slot
        // 6.
        ring_[(ringHead_ + ringCount_) % kRingSize] = signal;
        ++ringCount_;
    }
    const uint64_t one = 1;
    // Written after the lock is released, so the server thread, once woken, does not wait on the
    // mutex.
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void LircdServer::Run() {
    // Real-time, below capture and recognition: a press reaches the clients within a millisecond
    // even on a busy machine, where a plain thread may wait several for the processor. The thread
    // only waits in poll and writes without blocking, so it never holds the processor for long.
    platform::RequestRealtimePriority(kBelowCapture);
    std::vector<pollfd> polls;
    for (;;) {
        // Checked at each turn; a pause is also what gives poll a timeout.
        if (acceptPaused_ && NowMs() >= acceptResumeMs_) acceptPaused_ = false;
        polls.clear();
        // The layout is fixed: the wake-up first, the Unix and TCP listeners next, then one entry
        // per client in clients_ order, which the loop below reads back by index.
        polls.push_back({wakeFd_, POLLIN, 0});
        // A negative descriptor is left out by poll: a paused listener does not wake the thread.
        polls.push_back({acceptPaused_ ? -1 : unixFd_, POLLIN, 0});
        // A listener that was never opened is -1 too, and poll skips it.
        polls.push_back({acceptPaused_ ? -1 : tcpFd_, POLLIN, 0});
        for (const Client& client : clients_) {
            const bool waiting = client.output.size() > client.sent;
            // POLLOUT only while output is still unsent; otherwise a writable socket would wake
            // the thread again and again.
            polls.push_back({client.fd, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0});
        }
        const int ready = ::poll(polls.data(), polls.size(), PollTimeoutMs());
        // Any error but EINTR leaves the loop for the shutdown path below.
        if (ready < 0 && errno != EINTR) break;
        if (polls[0].revents & POLLIN) {
            uint64_t count = 0;
            // The read resets the eventfd counter, so several writes make a single wake-up and
            // poll does not stay ready.
            [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
        // The clients polled are the first ones; those accepted now are polled next time, and hear
        // of the presses taken after them.
        const size_t polled = clients_.size();
        for (size_t i = 0; i < polled; ++i) {
            Client& client = clients_[i];
            const short events = polls[3 + i].revents;
            // Hang-ups and errors go through ReadCommands, whose recv then returns zero or an
            // error and closes the client.
            if (events & (POLLIN | POLLHUP | POLLERR)) ReadCommands(client);
            // Skipped when reading closed the client or a reply dropped it.
            if (!client.closed && (events & POLLOUT)) Flush(client);
        }
        // Accepted clients are appended after the polled ones, so the index mapping above stays
        // right for this turn.
        if (polls[1].revents & POLLIN) Accept(unixFd_);
        if (polls[2].revents & POLLIN) Accept(tcpFd_);
        TakeSignals();
        // Checked after TakeSignals, so the presses handed over before Stop still reach the
        // clients.
        if (stopping_.load(std::memory_order_acquire)) break;
        RefreshKeys();
        // Set by either RefreshKeys: the one in TakeSignals marks it, and this call then returns
        // early, keeping it.
        if (keysChanged_) BroadcastText(lircd::SighupBroadcast());
        keysChanged_ = false;
        // Closed clients are removed only here, after every loop that indexes clients_ by
        // position.
        clients_.erase(
            std::remove_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.closed; }),
            clients_.end());
        clientCount_.store(static_cast<int>(clients_.size()), std::memory_order_release);
    }
    // The presses in progress end with the server.
    events_.clear();
    // A release line, repeat count 0, for each receiver's held key; without release events the
    // presses just end.
    if (options_.releaseEvents)
        for (const auto& [receiver, key] : heldKeys_) events_.push_back({key, 0, true, receiver});
    heldKeys_.clear();
    Broadcast(events_);
    CloseAll();
}

// Asleep until an event; a timeout only while accepting rests after a pause for descriptors.
int LircdServer::PollTimeoutMs() const {
    if (!acceptPaused_) return -1;
    // Clamped at zero, so a deadline already passed polls without waiting: resume at 1000, now
    // 1100, gives 0.
    return static_cast<int>(std::max<int64_t>(0, acceptResumeMs_ - NowMs()));
}

void LircdServer::TakeSignals() {
    taken_.clear();
    uint64_t lost = 0;
    {
        std::lock_guard lock(ringMutex_);
        // Everything queued is copied out under the lock; formatting and sending then happen
        // without it, so HandOver is never held up by a slow client.
        for (; ringCount_ > 0; --ringCount_) {
            taken_.push_back(ring_[ringHead_]);
            ringHead_ = (ringHead_ + 1) % kRingSize;
        }
        // Takes the lost count and resets it to zero in one step.
        std::swap(lost, ringLost_);
    }
    if (lost > 0 && debugLog_ != nullptr && debugLog_->enabled())
        debugLog_->Write("LIRC clients missed " + std::to_string(lost) +
                         " presses: the server fell behind\n");
    if (taken_.empty()) return;
    // The key names are brought up to date before any line names a key.
    RefreshKeys();
    events_.clear();
    for (const Signal& signal : taken_) {
        // A press or repeat records the receiver's key, replacing any earlier one; a release
        // forgets it, so at most one held key per receiver is ended on stop.
        if (signal.release)
            heldKeys_.erase(signal.receiver);
        else
            heldKeys_[signal.receiver] = signal.keyIndex;
        // Releases always update the tracking but become lines only with release events.
        if (!signal.release || options_.releaseEvents) events_.push_back(signal);
    }
    Broadcast(events_);
}

void LircdServer::RefreshKeys() {
    const uint64_t version = db_.templatesVersion();
    // keys_ is reloaded only when absent or when the database's version differs from the one
    // loaded.
    if (keys_ && version == keysVersion_) return;
    // Only a replacement counts as a change; the first load has no clients to tell.
    keysChanged_ = keys_ != nullptr;
    keys_ = db_.Templates();
    keysVersion_ = version;
}

// The lines of one wake-up go out together: one write per client, not one per line.
void LircdServer::Broadcast(const std::vector<lircd::ButtonEvent>& events) {
    std::string lines;
    for (const lircd::ButtonEvent& event : events) {
        // A key index past the current templates, or negative, is dropped rather than read out of
        // range.
        if (event.keyIndex < 0 || event.keyIndex >= keys_->keyCount()) continue;  // deleted meanwhile
        std::string name = lircd::WordOf(keys_->names[event.keyIndex]);
        if (event.release) name += lircd::kReleaseSuffix;
        // The remote column is built from the option's remote name and the event's receiver.
        lines += lircd::EventLine(lircd::KeyCode(*keys_, event.keyIndex), event.repeatCount, name,
                                  lircd::RemoteWord(options_.remoteName, event.receiver));
    }
    if (!lines.empty()) BroadcastText(lines);
}

void LircdServer::BroadcastText(const std::string& text) {
    for (Client& client : clients_)
        if (!client.closed) Queue(client, text);
}

void LircdServer::Queue(Client& client, const std::string& text) {
    // Once all has been sent, the buffer starts over empty instead of growing.
    if (client.sent == client.output.size()) {
        client.output.clear();
        client.sent = 0;
    }
    // Each text is appended whole, so a broadcast never splits a reply.
    client.output += text;
    Flush(client);
    // Measured after a write attempt: 70,000 bytes still unsent is over 64 KB, and the client is
    // dropped.
    if (!client.closed && client.output.size() - client.sent > kMaxQueuedBytes)
        Drop(client, "it stopped reading (64 KB queued)");
}

void LircdServer::Flush(Client& client) {
    while (client.sent < client.output.size()) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; MSG_DONTWAIT keeps the thread
        // from blocking.
        const ssize_t written = ::send(client.fd, client.output.data() + client.sent,
                                       client.output.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            client.sent += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Reached on any other error, and when send returns zero with bytes still to send.
        Drop(client, "its connection failed");
        return;
    }
    // Keep the buffer from growing with what has gone out.
    if (client.sent > kMaxQueuedBytes) {
        client.output.erase(0, client.sent);
        client.sent = 0;
    }
}

void LircdServer::Drop(Client& client, const char* why) {
    if (debugLog_ != nullptr && debugLog_->enabled())
        debugLog_->Write(std::string("LIRC client dropped: ") + why + "\n");
    CloseFd(client.fd);
    // The client stays in clients_ with a closed mark until Run removes it at the end of the turn.
    client.closed = true;
}

void LircdServer::Accept(int listenFd) {
    for (;;) {
        // Loops over every waiting connection, ending on EAGAIN; new clients are non-blocking like
        // the listener's other traffic.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            if (clients_.size() >= static_cast<size_t>(kMaxClients)) {
                // A client over the limit still gets its reason before the close.
                Refuse(fd, "too many LIRC clients: at most 64 are served at once");
                continue;
            }
            Client client;
            client.fd = fd;
            clients_.push_back(std::move(client));
            continue;
        }
        const int error = errno;
        // An interrupted call or a connection aborted before it was taken is not fatal: the next
        // one is tried.
        if (error == EINTR || error == ECONNABORTED) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        // Out of descriptors: the spare one is given up for a refusal; if that works, accepting
        // goes on.
        if ((error == EMFILE || error == ENFILE) && RefuseWithSpare(listenFd)) continue;
        // Nothing can be taken now (no descriptor, no memory): rest rather than spin on a
        // listener that stays readable.
        if (debugLog_ != nullptr && debugLog_->enabled())
            debugLog_->Write(std::string("LIRC clients not accepted for a moment: ") + std::strerror(error) +
                             "\n");
        acceptPaused_ = true;
        // The pause lets poll time out instead of waking at once on the still-readable listener.
        acceptResumeMs_ = NowMs() + kAcceptPauseMs;
        return;
    }
}

bool LircdServer::RefuseWithSpare(int listenFd) {
    if (spareFd_ < 0) return false;
    // Closing the spare frees one descriptor number, which accept4 can then take.
    CloseFd(spareFd_);
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) Refuse(fd, "no descriptor left for another LIRC client: the open-file limit is reached");
    // Reopened so that the next shortage can be handled the same way; if this open fails, spareFd_
    // stays -1 and the next shortage pauses accepting.
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

void LircdServer::Refuse(int fd, const char* why) {
    const std::string text = RefusalText(why);
    // One attempt, not waited for: the descriptor is closed whether or not the reason got through.
    [[maybe_unused]] ssize_t written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    refusedCount_.fetch_add(1, std::memory_order_acq_rel);
    if (debugLog_ != nullptr && debugLog_->enabled())
        debugLog_->Write(std::string("LIRC client refused: ") + why + "\n");
}

void LircdServer::ReadCommands(Client& client) {
    char buffer[4096];
    // One read per wake-up; poll is level-triggered, so anything left over wakes the thread again.
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero means the peer closed; any error but a would-block or an interrupt ends the client too.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        CloseFd(client.fd);  // the client went away
        client.closed = true;
        return;
    }
    if (got < 0) return;
    // Stops early when a reply dropped the client for queuing too much.
    for (ssize_t i = 0; i < got && !client.closed; ++i) {
        const char c = buffer[i];
        if (c != '\n') {
            if (client.skipLine) continue;
            // At kMaxCommandLength characters, the next character that is not a newline gets one
            // error reply, and the rest of the line up to its newline is skipped.
            if (client.input.size() < lircd::kMaxCommandLength) {
                client.input.push_back(c);
                continue;
            }
            Queue(client, lircd::Reply("", false, {"command too long"}));
            client.input.clear();
            client.skipLine = true;
            continue;
        }
        // The newline that ends a skipped line only ends the skipping; nothing is answered for it.
        if (client.skipLine) {
            client.skipLine = false;
            continue;
        }
        std::string line;
        line.swap(client.input);
        // A trailing carriage return is removed, so clients sending CRLF are answered the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and lines of spaces and tabs get no reply.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Queue(client, answers_.Answer(line, *keys_, options_.remoteName));
    }
}

void LircdServer::CloseAll() {
    for (Client& client : clients_) {
        if (client.closed) continue;
        // A last non-blocking flush; what does not fit the socket now is lost.
        Flush(client);
        if (!client.closed) CloseFd(client.fd);
    }
    clients_.clear();
    clientCount_.store(0, std::memory_order_release);
}

}  // namespace zembrix::actions
