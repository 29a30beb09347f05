/*
 * Opens a lirc receiver in mode2 and reads its stream of 32-bit samples. Setup checks the features
 * that IsLirc returned, switches reception to mode2 and sets the receive timeout, closing the
 * descriptor on any failure; Adopt skips all of that for a pipe. Read blocks in poll, joins the
 * bytes left over from the previous read with new ones and hands back only whole samples.
 */
#include "platform/lirc_device.h"

#include <fcntl.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zembrix::platform {
namespace {

constexpr size_t kReadBytes = 512 * sizeof(uint32_t);

// These errors mean the device has gone away rather than refused the read.
bool DeviceGone(int error) { return error == ENODEV || error == EIO || error == ENXIO; }

// Sets the receive timeout within the device's bounds; a device without the feature keeps its own.
void SetReceiveTimeout(int fd, uint32_t features) {
    if ((features & LIRC_CAN_SET_REC_TIMEOUT) == 0) return;
    uint32_t timeout = LircDevice::kReceiveTimeoutMicroseconds;
    uint32_t low = 0;
    uint32_t high = 0;
    // std::clamp needs low <= high, so a reversed range leaves 30000 as it is; a device allowing
    // 1000 to 20000 µs gets 20000.
    if (::ioctl(fd, LIRC_GET_MIN_TIMEOUT, &low) == 0 && ::ioctl(fd, LIRC_GET_MAX_TIMEOUT, &high) == 0 &&
        low <= high)
        timeout = std::clamp(timeout, low, high);
    ::ioctl(fd, LIRC_SET_REC_TIMEOUT, &timeout);
}

}  // namespace

LircDevice::~LircDevice() { ::close(fd_); }

bool LircDevice::IsLirc(int fd, uint32_t& features) {
    features = 0;
    return ::ioctl(fd, LIRC_GET_FEATURES, &features) == 0;
}

std::unique_ptr<LircDevice> LircDevice::Setup(int fd, uint32_t features, std::string& error) {
    if ((features & LIRC_CAN_REC_MODE2) == 0) {
        ::close(fd);
        error = "this lirc device cannot receive (it may be a transmitter only)";
        return nullptr;
    }
    uint32_t mode = LIRC_MODE_MODE2;
    if (::ioctl(fd, LIRC_SET_REC_MODE, &mode) != 0) {
        error = std::string("cannot switch it to mode2 reception: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    SetReceiveTimeout(fd, features);
    return std::unique_ptr<LircDevice>(new LircDevice(fd));
}

std::unique_ptr<LircDevice> LircDevice::Adopt(int fd) {
    return std::unique_ptr<LircDevice>(new LircDevice(fd));
}

SampleSource::ReadResult LircDevice::Read(std::vector<uint32_t>& samples) {
    samples.clear();
    uint8_t bytes[kReadBytes];
    for (;;) {
        pollfd waiting{fd_, POLLIN, 0};
        // Waits with no time limit; an EINTR here is reported as kInterrupted.
        if (::poll(&waiting, 1, -1) < 0)
            return errno == EINTR ? ReadResult::kInterrupted : ReadResult::kFailed;
        std::memcpy(bytes, partial_, partialLength_);
        const ssize_t got = ::read(fd_, bytes + partialLength_, sizeof bytes - partialLength_);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
            if (errno == EINTR) return ReadResult::kInterrupted;
            return DeviceGone(errno) ? ReadResult::kGone : ReadResult::kFailed;
        }
        // A device never ends its stream; an end means it was removed (or the stand-in's writer left).
        if (got == 0) return ReadResult::kGone;
        const size_t total = partialLength_ + static_cast<size_t>(got);
        // Example: 3 bytes kept and 9 read make 12 bytes, giving 3 samples and none kept. 2 kept
        // and 5 read make 7, giving 1 sample with 3 bytes kept for the next read.
        const size_t whole = total / sizeof(uint32_t);
        samples.resize(whole);
        std::memcpy(samples.data(), bytes, whole * sizeof(uint32_t));
        partialLength_ = total - whole * sizeof(uint32_t);
        std::memcpy(partial_, bytes + whole * sizeof(uint32_t), partialLength_);
        // Fewer than 4 bytes in all: poll again for the rest.
        if (whole != 0) return ReadResult::kSamples;
    }
}

}  // namespace zembrix::platform
