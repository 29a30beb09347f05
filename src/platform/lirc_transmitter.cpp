/*
 * Opens a lirc device for pulse sending and writes codes to it. Open rejects paths that cannot be
 * opened, are no lirc device or cannot send, sets pulse mode and only then makes the descriptor
 * blocking. Send checks the duration count, sets the carrier where the device allows it and writes
 * every duration in one call.
 */
#include "platform/lirc_transmitter.h"

#include <fcntl.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zembrix::platform {

LircTransmitter::~LircTransmitter() { ::close(fd_); }

std::unique_ptr<LircTransmitter> LircTransmitter::Open(const std::string& path, std::string& error) {
    // Non-blocking so that a FIFO or a terminal given by mistake cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    uint32_t features = 0;
    if (::ioctl(fd, LIRC_GET_FEATURES, &features) != 0) {
        error = path + " is not a lirc device";
        ::close(fd);
        return nullptr;
    }
    if ((features & LIRC_CAN_SEND_PULSE) == 0) {
        error = path + " cannot send IR (it may be a receiver only)";
        ::close(fd);
        return nullptr;
    }
    uint32_t mode = LIRC_MODE_PULSE;
    if (::ioctl(fd, LIRC_SET_SEND_MODE, &mode) != 0) {
        error = std::string("cannot switch ") + path + " to pulse sending: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Sending blocks until the code is out.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The feature bits are kept for Send's carrier check.
    return std::unique_ptr<LircTransmitter>(new LircTransmitter(fd, features));
}

bool LircTransmitter::Send(const std::vector<uint32_t>& durations, uint32_t carrierHz, std::string& error) {
    // Pulse mode takes mark, space, ..., mark, an odd count such as 3; an empty or even list is
    // refused before the device is touched.
    if (durations.empty() || durations.size() % 2 == 0) {
        error = "a code to send must have an odd number of durations";
        return false;
    }
    // A carrier of 0, or a device that cannot set one, keeps the device's current carrier.
    if ((features_ & LIRC_CAN_SET_SEND_CARRIER) != 0 && carrierHz != 0 &&
        ::ioctl(fd_, LIRC_SET_SEND_CARRIER, &carrierHz) != 0) {
        error = "cannot set the carrier to " + std::to_string(carrierHz) + " Hz: " + std::strerror(errno);
        return false;
    }
    const size_t bytes = durations.size() * sizeof(uint32_t);
    ssize_t written = -1;
    // A write interrupted by a signal is retried.
    do {
        written = ::write(fd_, durations.data(), bytes);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        error = std::string("sending failed: ") + std::strerror(errno);
        return false;
    }
    // A short write counts as a failure, since the code went out incomplete.
    if (static_cast<size_t>(written) != bytes) {
        error = "the device sent only part of the code";
        return false;
    }
    return true;
}

}  // namespace zembrix::platform
