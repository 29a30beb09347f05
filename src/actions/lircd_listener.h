#pragma once

#include <optional>
#include <string>

namespace zembrix::actions::lircd {

// A listening socket, or why there is none.
struct Listener {
    int fd = -1;
    std::string error;
};

// `$XDG_RUNTIME_DIR/lirc/lircd`, or /tmp/lirc-<uid>/lircd without a runtime folder.
std::string DefaultSocketPath(const char* runtimeDir);

// Listens on the Unix socket `path`, creating its folder. A socket file left by a run that was
// killed (nobody accepts on it) is replaced; one another program listens on is an error naming it,
// and so is a file there that is not a socket.
Listener ListenUnix(const std::string& path);

// "[ADDR:]PORT": the address (127.0.0.1 when not given) and the port; nullopt when malformed.
struct TcpAddress {
    std::string host;
    std::string port;
};
std::optional<TcpAddress> ParseListenAddress(const std::string& text);

// Listens on TCP at `address`. The lircd protocol has no authentication: whoever reaches the port
// reads every press and may send commands.
Listener ListenTcp(const TcpAddress& address);

}  // namespace zembrix::actions::lircd
