#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <cstdio>

extern char** environ;

namespace zembrix::ui::testing {

// A session bus of the test's own.
class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char line[512] = {};
        FILE* stream = ::fdopen(out[0], "r");
        if (stream && std::fgets(line, sizeof line, stream)) address_ = QString::fromLatin1(line).trimmed();
        if (stream) std::fclose(stream);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const QString& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    QString address_;
};

}  // namespace zembrix::ui::testing
