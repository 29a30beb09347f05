#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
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
    PrivateXServer()
        : process_({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, 3) {
        if (!process_.started()) return;
        if (auto number = process_.NextLine(std::chrono::seconds(10))) name_ = ":" + *number;
    }
    // Empty when the server could not be started.
    const std::string& name() const { return name_; }
    void Stop() { process_.Stop(); }

  private:
    ChildProcess process_;
    std::string name_;
};

// The command that starts openbox on `display` with its built-in defaults (an empty configuration
// file, which it reports once as a parser error): the system's configuration names menu files that
// need not be installed, and openbox then does not manage windows.
inline std::vector<std::string> OpenboxCommand(const std::string& display) {
    return {"env", "DISPLAY=" + display, "openbox", "--sm-disable", "--config-file", "/dev/null"};
}

}  // namespace zembrix::e2e
