/*
 * Opens the listening sockets a lircd-style server accepts clients on: a Unix socket at a path
 * derived from the runtime folder, or TCP at an address parsed from "[ADDR:]PORT". Each opener
 * returns a Listener holding either a non-blocking, close-on-exec descriptor or -1 with a readable
 * reason. Failed closes any descriptor that was already made, so no error path leaves one open.
 */
#include "actions/lircd_listener.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zembrix::actions::lircd {
namespace {

// The queue length of pending connections passed to listen.
constexpr int kBacklog = 16;

std::string Reason(int error) { return std::strerror(error); }

Listener Failed(int fd, std::string error) {
    if (fd >= 0) ::close(fd);
    return {-1, std::move(error)};
}

// Whether a program accepts connections on the socket at `address` now.
bool SomeoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // A connect that fails with EAGAIN still means a listener whose queue is full, so it counts as
    // live.
    const bool live =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(probe);
    return live;
}

}  // namespace

std::string DefaultSocketPath(const char* runtimeDir) {
    // Only an absolute runtime folder is used: "/run/user/1000" gives "/run/user/1000/lirc/lircd";
    // a null, empty or relative one gives /tmp/lirc-<uid>/lircd.
    if (runtimeDir != nullptr && runtimeDir[0] == '/') return std::string(runtimeDir) + "/lirc/lircd";
    return "/tmp/lirc-" + std::to_string(::getuid()) + "/lircd";
}

Listener ListenUnix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL copied below, hence the >= test.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return Failed(-1, "the LIRC socket path is empty or too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is not an error.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) return Failed(-1, "cannot create the folder " + folder.string() + ": " + error.message());

    struct stat existing {};
    // lstat does not follow a symlink, so a link at the path counts as "not a socket".
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return Failed(-1, path + " exists and is not a socket");
        if (SomeoneListens(address))
            return Failed(-1, "another program already serves LIRC clients on " + path);
        ::unlink(path.c_str());  // left by a run that was killed
    }
    // Non-blocking so that accepting never stalls the caller.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Failed(-1, "cannot create the LIRC socket: " + Reason(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Failed(fd, "cannot create the LIRC socket " + path + ": " + Reason(errno));
    if (::listen(fd, kBacklog) != 0) return Failed(fd, "cannot listen on " + path + ": " + Reason(errno));
    return {fd, {}};
}

std::optional<TcpAddress> ParseListenAddress(const std::string& text) {
    TcpAddress address{"127.0.0.1", text};
    // The last colon splits, so "[::1]:8765" gives host "[::1]" (brackets stripped below) and port
    // "8765"; ":8765" leaves an empty host and is refused.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        address.port = text.substr(colon + 1);
        // [::1]:8765
        if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']')
            address.host = address.host.substr(1, address.host.size() - 2);
        if (address.host.empty()) return std::nullopt;
    }
    // At most five digits keeps the sum within int before the range check; "0" and "65536" are
    // refused.
    if (address.port.empty() || address.port.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : address.port) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return address;
}

Listener ListenTcp(const TcpAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE asks for an address to bind, and AI_NUMERICSERV requires the numeric port checked
    // by ParseListenAddress. Only the first result is tried.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = address.host + ":" + address.port;
    if (const int status = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
        status != 0)
        return Failed(-1, "cannot listen on " + where + ": " + ::gai_strerror(status));
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ::freeaddrinfo(found);
        return Failed(-1, "cannot listen on " + where + ": " + Reason(errno));
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0;
    // errno is saved before freeaddrinfo, which may overwrite it.
    const int bindError = errno;
    ::freeaddrinfo(found);
    if (!bound) return Failed(fd, "cannot listen on " + where + ": " + Reason(bindError));
    if (::listen(fd, kBacklog) != 0) return Failed(fd, "cannot listen on " + where + ": " + Reason(errno));
    return {fd, {}};
}

}  // namespace zembrix::actions::lircd
