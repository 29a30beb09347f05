#include "actions/lircd_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "../model/temp_folder.h"
#include "capture/press_tracker.h"

namespace zembrix::actions {
namespace {

using namespace std::chrono_literals;

// A client of the socket as a script would write one: connect, write lines, read what comes.
class RawClient {
  public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    explicit RawClient(int tcpPort) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(tcpPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // An unconnected socket, connected later by Connect(): its descriptor exists before a test
    // lowers the open-file limit.
    RawClient() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~RawClient() { ::close(fd_); }

    void Connect(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    int fd() const { return fd_; }
    bool connected() const { return connected_; }
    void Send(const std::string& text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    // What arrives until `text` has (or the time is up, or the server closed the connection).
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds timeout = 3s) {
        return ReadUntilTrue([&text](const std::string& got) { return got.find(text) != std::string::npos; },
                             timeout);
    }
    std::string ReadUntilTrue(const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(received_) && ReadMore(deadline)) {
        }
        return received_;
    }
    // What arrives until `count` lines have.
    std::string ReadLines(size_t count, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (LinesIn(received_) < count && ReadMore(deadline)) {
        }
        return received_;
    }
    static size_t LinesIn(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }
    bool closed() const { return closed_; }

  private:
    // One read, waiting until `deadline`; false when nothing more can come by then.
    bool ReadMore(std::chrono::steady_clock::time_point deadline) {
        if (closed_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[65536];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

class LircdServerTest : public ::testing::Test {
  protected:
    LircdServerTest() {
        db.AppendKey("Power", {9000, 4500, 560, 560, 560, 1690, 560});
        db.AppendKey("Vol up", {2400, 600, 1200, 600});
        options.socketPath = folder.File("lirc/lircd");
        db.SetKeysListener([this] { server.KeysChanged(); });
        presses.AddObserver(server);
    }

    void WaitForClients(int count) {
        for (int i = 0; i < 300 && server.clientCount() != count; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_EQ(server.clientCount(), count);
    }

    // What the press tracker hears of one code (its durations, then the key), of a repeat frame,
    // and of a silence.
    void Code(int key, const std::vector<uint32_t>& durations) {
        const uint64_t start = clockUs;
        for (uint32_t d : durations) clockUs += d;
        presses.OnRecognised(key, start, clockUs);
    }
    void RepeatFrame(const std::vector<uint32_t>& durations) {
        const uint64_t start = clockUs;
        for (uint32_t d : durations) clockUs += d;
        presses.OnRepeatFrame(start, clockUs);
    }
    void Silence(uint32_t us) {
        clockUs += us;
        presses.OnSilence(clockUs);
    }

    zembrix::testing::TempFolder folder;
    model::KeyDatabase db;
    capture::DebugLog debugLog;
    LircdServer server{db, &debugLog};
    capture::PressTracker presses;
    LircdOptions options;
    uint64_t clockUs = 0;
};

const std::vector<uint32_t> kNecCode = {9000, 4500, 560, 560, 560, 1690, 560};
const std::vector<uint32_t> kNecRepeat = {9000, 2250, 560};

TEST_F(LircdServerTest, EveryClientGetsEachPressWithHeldButtonsCountedAsRepeats) {
    ASSERT_EQ(server.Start(options), "");
    RawClient first(options.socketPath), second(options.socketPath);
    ASSERT_TRUE(first.connected() && second.connected());
    WaitForClients(2);

    Code(0, kNecCode);  // held: NEC repeat frames about 100 ms apart
    Silence(40'000);
    RepeatFrame(kNecRepeat);
    Silence(96'000);
    RepeatFrame(kNecRepeat);
    Silence(400'000);
    Code(0, kNecCode);  // pressed again: a new press
    Silence(60'000);
    Code(1, {2400, 600, 1200, 600});

    const std::string expected =
        "0000000000000000 00 Power zembrix\n"
        "0000000000000000 01 Power zembrix\n"
        "0000000000000000 02 Power zembrix\n"
        "0000000000000000 00 Power zembrix\n"
        "0000000000000001 00 Vol_up zembrix\n";
    EXPECT_EQ(first.ReadUntil("Vol_up zembrix\n"), expected);
    EXPECT_EQ(second.ReadUntil("Vol_up zembrix\n"), expected);
}

TEST_F(LircdServerTest, ReleaseEventsComeAfterTheButtonIsLetGo) {
    options.releaseEvents = true;
    options.remoteName = "living room";
    ASSERT_EQ(server.Start(options), "");
    RawClient client(options.socketPath);
    WaitForClients(1);
    Code(0, kNecCode);
    // Nothing more comes from the receiver: the silence ends the press.
    Silence(200'000);
    EXPECT_EQ(client.ReadUntil("_UP"),
              "0000000000000000 00 Power living_room\n0000000000000000 00 Power_UP living_room\n");
}

// Presses in three rooms at once: the bedroom's held Power, the local receiver's Vol up, and a
// receiver whose name has a blank and a tab. Each line names its receiver in the remote column
// (still four words), counts are each press's own, and a release ends only its own receiver's
// press: at Stop, both network presses still held end with their own "_UP".
TEST_F(LircdServerTest, NetworkPressesNameTheirReceiverAndEndOnlyTheirOwnPress) {
    using capture::PressEvent;
    using capture::PressEventKind;
    options.releaseEvents = true;
    ASSERT_EQ(server.Start(options), "");
    RawClient client(options.socketPath);
    WaitForClients(1);

    const std::string hall = "hall 2\tnorth";
    server.OnPressEvent(PressEvent{PressEventKind::Press, 0, 0, 1000, "bedroom"});
    Code(1, {2400, 600, 1200, 600});  // the local receiver meanwhile
    server.OnPressEvent(PressEvent{PressEventKind::Repeat, 0, 1, 109'000, "bedroom"});
    server.OnPressEvent(PressEvent{PressEventKind::Press, 0, 0, 5000, hall});
    Silence(200'000);                                                          // the local press ends
    server.OnPressEvent(PressEvent{PressEventKind::Short, 0, 0, 5000, hall});  // a gesture: no line
    server.OnPressEvent(PressEvent{PressEventKind::Repeat, 0, 2, 217'000, "bedroom"});
    EXPECT_EQ(client.ReadLines(6),
              "0000000000000000 00 Power zembrix@bedroom\n"
              "0000000000000001 00 Vol_up zembrix\n"
              "0000000000000000 01 Power zembrix@bedroom\n"
              "0000000000000000 00 Power zembrix@hall_2_north\n"
              "0000000000000001 00 Vol_up_UP zembrix\n"
              "0000000000000000 02 Power zembrix@bedroom\n");

    server.Stop();
    const std::string all = client.ReadUntilTrue([](const std::string&) { return false; }, 2s);
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(all.substr(all.find("02 Power zembrix@bedroom\n") + 25),
              "0000000000000000 00 Power_UP zembrix@bedroom\n"
              "0000000000000000 00 Power_UP zembrix@hall_2_north\n");
}

TEST_F(LircdServerTest, CommandsAreAnsweredAndMalformedOnesGetErrorWhileTheConnectionStays) {
    ASSERT_EQ(server.Start(options), "");
    RawClient client(options.socketPath);
    client.Send("VERSION\r\n");
    EXPECT_EQ(client.ReadUntil("END\n"), "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nzembrix-1.0.0\nEND\n");
    // A line with no end, far too long, then garbage bytes: each gets its ERROR.
    client.Send(std::string(5000, 'x') + "\n" + std::string("\xff\x01 ?\n", 5) + "SEND_ONCE zembrix\n");
    const std::string replies = client.ReadUntil("bad send packet\nEND\n");
    EXPECT_NE(replies.find("command too long"), std::string::npos);
    EXPECT_NE(replies.find("unknown directive"), std::string::npos);
    client.Send("LIST zembrix\n");
    EXPECT_NE(client.ReadUntil("Vol_up\nEND\n")
                  .find("DATA\n2\n0000000000000000 Power\n0000000000000001 Vol_up\nEND\n"),
              std::string::npos);
    EXPECT_FALSE(client.closed());
}

TEST_F(LircdServerTest, BroadcastsNeverLandInsideAReply) {
    ASSERT_EQ(server.Start(options), "");
    RawClient client(options.socketPath);
    WaitForClients(1);
    // Read all along, as a client does: one that stopped reading would be dropped.
    std::string stream;
    const auto allThere = [](const std::string& got) {
        size_t replies = 0;
        for (size_t at = got.find("\nEND\n"); at != std::string::npos; at = got.find("\nEND\n", at + 1))
            ++replies;
        return replies >= 201 && got.find("BEGIN\nSIGHUP\nEND\n") != std::string::npos;
    };
    std::thread reading([&] { stream = client.ReadUntilTrue(allThere, 10s); });
    std::thread presses([this] {
        for (int i = 0; i < 2000; ++i) {
            Silence(300'000);
            Code(i % 2, {560});
        }
    });
    std::string asked;
    for (int i = 0; i < 200; ++i) asked += "LIST zembrix\n";
    client.Send(asked);
    presses.join();
    db.AppendKey("Mute", {560, 560});  // announced with SIGHUP
    reading.join();
    size_t replies = 0;
    for (size_t at = stream.find("BEGIN\nLIST zembrix\n"); at != std::string::npos;
         at = stream.find("BEGIN\nLIST zembrix\n", at + 1)) {
        const size_t end = stream.find("END\n", at);
        ASSERT_NE(end, std::string::npos);
        // The keys listed (two, or three once Mute came), and no press line among them.
        const std::string reply = stream.substr(at, end + 4 - at);
        EXPECT_TRUE(reply.starts_with("BEGIN\nLIST zembrix\nSUCCESS\nDATA\n") &&
                    reply.find(" zembrix\n", 12) == std::string::npos)
            << reply;
        ++replies;
    }
    EXPECT_EQ(replies, 200u);
    EXPECT_NE(stream.find("BEGIN\nSIGHUP\nEND\n"), std::string::npos);
}

TEST_F(LircdServerTest, AClientThatStopsReadingIsDroppedAndTheOthersGoOn) {
    ASSERT_TRUE(debugLog.Open(folder.File("debug.txt")));
    ASSERT_EQ(server.Start(options), "");
    RawClient stalled(options.socketPath), reader(options.socketPath);
    WaitForClients(2);
    // Enough lines to fill the kernel's buffer and then 64 KB more for the client that never reads;
    // the reader keeps up, batch by batch.
    constexpr int kBatches = 100;
    constexpr int kPresses = 100;
    for (int batch = 1; batch <= kBatches; ++batch) {
        for (int i = 0; i < kPresses; ++i) {
            Silence(300'000);
            Code(0, {560});
        }
        ASSERT_EQ(reader.LinesIn(reader.ReadLines(batch * kPresses)), size_t(batch * kPresses));
    }
    WaitForClients(1);
    stalled.ReadUntil("never", 10s);  // what had reached it, then the end
    EXPECT_TRUE(stalled.closed());
    EXPECT_LT(stalled.LinesIn(stalled.ReadUntil("never", 0ms)), size_t(kBatches * kPresses));
    debugLog.Flush();
    EXPECT_NE(folder.Read("debug.txt").find("LIRC client dropped: it stopped reading"), std::string::npos);
    // The reader still gets what comes next.
    Silence(300'000);
    Code(1, {560});
    EXPECT_NE(reader.ReadUntil("Vol_up zembrix\n").find("0000000000000001 00 Vol_up zembrix\n"),
              std::string::npos);
}

TEST_F(LircdServerTest, AStaleSocketIsReplacedAndALiveOneIsAnErrorNamingIt) {
    {
        // A socket file left behind: bound, then its program gone.
        ASSERT_EQ(server.Start(options), "");
        LircdServer other(db);
        const std::string error = other.Start(options);
        EXPECT_NE(error.find("another program already serves LIRC clients on " + options.socketPath),
                  std::string::npos);
        EXPECT_TRUE(server.serving());
        server.Stop();
    }
    lircd::Listener killed = lircd::ListenUnix(options.socketPath);
    ASSERT_GE(killed.fd, 0);
    ::close(killed.fd);  // as if killed: the file stays, nobody accepts
    EXPECT_EQ(server.Start(options), "");
    RawClient client(options.socketPath);
    EXPECT_TRUE(client.connected());
    server.Stop();
    EXPECT_FALSE(folder.Exists("lirc/lircd"));

    folder.Write("plain", "data");
    options.socketPath = folder.File("plain");
    EXPECT_EQ(server.Start(options), folder.File("plain") + " exists and is not a socket");
    EXPECT_EQ(folder.Read("plain"), "data");
}

TEST_F(LircdServerTest, TcpServesTheSameLines) {
    const int port = 20000 + static_cast<int>(::getpid() % 20000);
    options.tcp = lircd::ParseListenAddress(std::to_string(port));
    ASSERT_TRUE(options.tcp);
    const std::string error = server.Start(options);
    if (error.find("Address already in use") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    WaitForClients(1);
    Code(1, {2400, 600, 1200, 600});
    EXPECT_EQ(client.ReadUntil("\n"), "0000000000000001 00 Vol_up zembrix\n");
}

// The threads of this process, by id.
std::vector<std::string> Threads() {
    std::vector<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back(task.path().filename().string());
    return ids;
}

// Voluntary sleeps so far of the threads of this process that are not among `before`.
uint64_t VoluntarySwitchesOfThreadsSince(const std::vector<std::string>& before) {
    uint64_t sum = 0;
    for (const std::string& id : Threads()) {
        if (std::find(before.begin(), before.end(), id) != before.end()) continue;
        std::ifstream status("/proc/self/task/" + id + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) sum += std::stoull(line.substr(24));
    }
    return sum;
}

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(LircdServerTest, IdleWithAClientTheThreadSleepsAndAKeyEditStillWakesIt) {
    // Under ThreadSanitizer the first thread a process makes also starts the sanitizer's own
    // background thread, which wakes by itself: it is made (and left out) before counting.
    std::thread([] {}).join();
    const std::vector<std::string> others = Threads();
    ASSERT_EQ(server.Start(options), "");
    RawClient client(options.socketPath);
    WaitForClients(1);
    // Once the server's thread has settled, a second of nothing: it does not wake.
    std::this_thread::sleep_for(50ms);
    const uint64_t before = VoluntarySwitchesOfThreadsSince(others);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(VoluntarySwitchesOfThreadsSince(others) - before, 0u);
    // Asleep, yet a key edit is announced at once, and a press still arrives.
    db.AppendKey("Mute", {560, 560});
    EXPECT_EQ(client.ReadUntil("END\n", 2s), "BEGIN\nSIGHUP\nEND\n");
    Code(2, {560, 560});
    EXPECT_NE(client.ReadUntil("Mute zembrix\n").find("0000000000000002 00 Mute zembrix\n"),
              std::string::npos);
}

TEST_F(LircdServerTest, ClientsOverTheCapAreRefusedWithAnErrorAtOnce) {
    ASSERT_EQ(server.Start(options), "");
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < LircdServer::kMaxClients + 6; ++i) {
        clients.push_back(std::make_unique<RawClient>(options.socketPath));
        ASSERT_TRUE(clients.back()->connected());
    }
    WaitForClients(LircdServer::kMaxClients);
    int refused = 0;
    for (auto& client : clients) {
        // A refused client has its answer already; a served one hears nothing yet.
        const std::string got = client->ReadUntil("END\n", 20ms);
        if (got.empty()) continue;
        EXPECT_EQ(got,
                  "BEGIN\n\nERROR\nDATA\n1\ntoo many LIRC clients: at most 64 are served at once\nEND\n");
        client->ReadUntil("never", 1s);
        EXPECT_TRUE(client->closed());
        ++refused;
    }
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(server.refusedCount(), 6u);
    // The ones served still hear every press, and a place freed is taken by the next.
    Code(1, {2400, 600, 1200, 600});
    EXPECT_EQ(clients.front()->ReadUntil("\n"), "0000000000000001 00 Vol_up zembrix\n");
    clients.front().reset();
    WaitForClients(LircdServer::kMaxClients - 1);
    RawClient late(options.socketPath);
    WaitForClients(LircdServer::kMaxClients);
    EXPECT_EQ(late.ReadUntil("\n", 100ms), "");
}

// Restores the open-file limit of the process when a test ends.
class FileLimit {
  public:
    explicit FileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        lowered_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool lowered() const { return lowered_; }

  private:
    rlimit saved_{};
    bool lowered_ = false;
};

TEST_F(LircdServerTest, AtTheOpenFileLimitClientsAreRefusedAndTheThreadDoesNotSpin) {
    ASSERT_EQ(server.Start(options), "");
    constexpr int kClients = 40;
    constexpr int kRoom = 4;  // descriptors the server can still take
    std::vector<std::unique_ptr<RawClient>> clients;
    int highest = 0;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        highest = std::max(highest, clients.back()->fd());
    }
    // Every descriptor number below the limit is in use but kRoom (and the server's spare one).
    FileLimit limit(static_cast<rlim_t>(highest + 1 + kRoom));
    ASSERT_TRUE(limit.lowered());
    for (auto& client : clients) {
        client->Connect(options.socketPath);
        ASSERT_TRUE(client->connected());
    }
    WaitForClients(kRoom);
    for (int i = 0; i < 300 && server.refusedCount() < kClients - kRoom; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.refusedCount(), uint64_t(kClients - kRoom));
    // Half a second with every client still connected: the server thread sleeps.
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.1);
    int refused = 0;
    for (auto& client : clients) {
        const std::string got = client->ReadUntil("END\n", 10ms);
        if (got.empty()) continue;
        EXPECT_NE(got.find("ERROR\nDATA\n1\nno descriptor left for another LIRC client"), std::string::npos)
            << got;
        ++refused;
    }
    EXPECT_EQ(refused, kClients - kRoom);
    // The clients served hear presses as before.
    Code(0, {9000, 4500, 560, 560, 560, 1690, 560});
    Silence(300'000);
    int heard = 0;
    for (auto& client : clients)
        if (!client->closed() && client->ReadUntil("\n", 1s).find(" Power zembrix\n") != std::string::npos)
            ++heard;
    EXPECT_EQ(heard, kRoom);
}

TEST(LircdListenerTest, ListenAddressesAreReadOrRefused) {
    struct Case {
        std::string text;
        bool valid;
        std::string host;
        std::string port;
    };
    const Case cases[] = {
        {"8765", true, "127.0.0.1", "8765"},
        {"0.0.0.0:8765", true, "0.0.0.0", "8765"},
        {"[::1]:8765", true, "::1", "8765"},
        {"localhost:1", true, "localhost", "1"},
        {"", false, "", ""},
        {":8765", false, "", ""},
        {"8765x", false, "", ""},
        {"70000", false, "", ""},
        {"0", false, "", ""},
        {"host:", false, "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<lircd::TcpAddress> address = lircd::ParseListenAddress(c.text);
        EXPECT_EQ(address.has_value(), c.valid) << c.text;
        if (address && c.valid) {
            EXPECT_EQ(address->host, c.host) << c.text;
            EXPECT_EQ(address->port, c.port) << c.text;
        }
    }
    EXPECT_EQ(lircd::DefaultSocketPath("/run/user/1000"), "/run/user/1000/lirc/lircd");
}

}  // namespace
}  // namespace zembrix::actions
