#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zembrix::e2e {

// A helper program started by a test, its stdout read line by line; terminated and reaped when
// the object goes.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> argv, int outputFd = 1) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], outputFd);
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~ChildProcess() {
        Stop();
        if (out_ >= 0) close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // False once the process has ended (it is reaped then).
    bool Running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The next line of output, or nullopt when none came within `timeout`.
    std::optional<std::string> NextLine(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return std::nullopt;
            pollfd wait{out_, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[256];
            ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// An X server of the test's own, so that tests running side by side on the shared display cannot
// type into each other's windows or move each other's focus.
class PrivateXServer {
  public:
    // `screen`: the size and depth of its one screen, as Xvfb's -screen takes it.
    explicit PrivateXServer(const std::string& screen = "800x600x24") {
        // -noreset: an X server resets whenever its last client leaves, and turns connections away
        // meanwhile; a test's short look at the server (or its window manager's) would do that.
        // A number picked at random from a wide range rather than Xvfb's own search from 0: that
        // search tries every number in use on the way, and on a machine running many tests side
        // by side it disturbed servers that were starting or ending on those numbers. A number
        // that is taken makes Xvfb give up at once, and another is tried.
        std::random_device seed;
        std::uniform_int_distribution<int> numbers(1000, 29999);
        for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
            const std::string display = ":" + std::to_string(numbers(seed));
            process_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", display, "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                         "-screen", "0", screen},
                3);
            if (!process_->started()) return;
            auto number = process_->NextLine(std::chrono::seconds(10));
            if (number && Reachable(*number)) name_ = ":" + *number;
        }
    }
    // Empty when the server could not be started.
    const std::string& name() const { return name_; }
    void Stop() { process_->Stop(); }

  private:
    // Connects as Xlib does on Linux: the abstract socket first, then the file.
    static bool Reachable(const std::string& number) {
        const std::string path = "/tmp/.X11-unix/X" + number;
        for (bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.data(), path.size());
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
            const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
            close(fd);
            if (connected) return true;
        }
        return false;
    }

    std::unique_ptr<ChildProcess> process_;
    std::string name_;
};

// The command that starts openbox on `display` with its built-in defaults (an empty configuration
// file, which it reports once as a parser error): the system's configuration names menu files that
// need not be installed, and openbox then does not manage windows.
inline std::vector<std::string> OpenboxCommand(const std::string& display) {
    return {"env", "DISPLAY=" + display, "openbox", "--sm-disable", "--config-file", "/dev/null"};
}

// openbox on `display`, waited for until `ready` holds. It is started again when it ends early:
// on a loaded machine a server that came up a moment ago can turn its first connection away.
inline std::unique_ptr<ChildProcess> StartOpenbox(
    const std::string& display, const std::function<bool()>& ready,
    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto manager = std::make_unique<ChildProcess>(OpenboxCommand(display));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return manager;
        if (!manager->Running()) manager = std::make_unique<ChildProcess>(OpenboxCommand(display));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready() ? std::move(manager) : nullptr;
}

}  // namespace zembrix::e2e
