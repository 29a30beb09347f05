// Latency from a recognised key (the press observer's call on the recognition thread) to its line
// being read by LIRC clients connected to the lircd socket, with 10 clients.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "actions/lircd_server.h"
#include "model/key_database.h"
#include "platform/realtime_priority.h"

namespace zembrix {
namespace {

using Clock = std::chrono::steady_clock;

int Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for one whole line on `fd`.
bool ReadLine(int fd) {
    char buffer[256];
    size_t have = 0;
    while (have == 0 || buffer[have - 1] != '\n') {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 2000) <= 0) return false;
        const ssize_t got = ::recv(fd, buffer + have, sizeof buffer - have, 0);
        if (got <= 0) return false;
        have += static_cast<size_t>(got);
    }
    return true;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

void BM_PressToLineAtTenClients(benchmark::State& state) {
    constexpr int kClients = 10;
    model::KeyDatabase db;
    db.AppendKey("KEY_POWER", {9000, 4500, 560});
    actions::LircdServer server(db);
    char folder[] = "/tmp/zembrix-lircd-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
    actions::LircdOptions options;
    options.socketPath = std::string(folder) + "/lircd";
    if (const std::string error = server.Start(options); !error.empty())
        return state.SkipWithError(error.c_str());
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Connect(options.socketPath));
    while (server.clientCount() < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The clients are this thread: real-time as the server's own thread, when granted, so that the
    // figure is the server's and not this thread's wait for the processor on a busy machine.
    state.counters["realtime"] = platform::RequestRealtimePriority() ? 1 : 0;
    std::vector<double> lastClientUs;  // per press: when the tenth client had its line
    std::vector<double> eachClientUs;  // per press and client
    uint64_t clockUs = 0;
    for (auto _ : state) {
        clockUs += 500'000;  // a new press each time
        const Clock::time_point start = Clock::now();
        server.OnPress({0, true, clockUs - 67'000, clockUs});
        for (int fd : clients) {
            if (!ReadLine(fd)) return state.SkipWithError("a client got no line");
            eachClientUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        const double us = eachClientUs.back();
        lastClientUs.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["p50_us"] = Percentile(lastClientUs, 0.50);
    state.counters["p99_us"] = Percentile(lastClientUs, 0.99);
    state.counters["p99_each_client_us"] = Percentile(eachClientUs, 0.99);
    state.counters["max_us"] = Percentile(lastClientUs, 1.0);
    for (int fd : clients) ::close(fd);
    server.Stop();
    ::rmdir(folder);
}
BENCHMARK(BM_PressToLineAtTenClients)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
