#include "platform/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zembrix::platform {
namespace {

bool DeviceGone(int error) { return error == EIO || error == ENODEV || error == ENXIO; }

}  // namespace

SerialPort::~SerialPort() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& devicePath) {
    // O_NONBLOCK: a port without carrier would otherwise block the open itself.
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::string error;
    return Adopt(fd, error);
}

std::unique_ptr<SerialPort> SerialPort::Adopt(int fd, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !::isatty(fd)) {
        ::close(fd);
        error = "not a serial port or lirc device";
        return nullptr;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = std::string("cannot get it for this program alone: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // CLOCAL: the receiver on DCD toggles carrier all the time; a hang-up on carrier loss would
    // end the port.
    termios attributes{};
    if (::tcgetattr(fd, &attributes) == 0) {
        attributes.c_cflag |= CLOCAL;
        ::tcsetattr(fd, TCSANOW, &attributes);
    }
    int raised = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &raised);  // a device without modem lines is reported by the wait
    return std::unique_ptr<SerialPort>(new SerialPort(fd));
}

std::string SerialPort::DevicePathForPort(const std::string& portName) {
    static constexpr const char* kNames[] = {"COM1", "COM2", "COM3", "COM4"};
    for (int i = 0; i < 4; ++i) {
        if (portName == kNames[i]) return "/dev/ttyS" + std::to_string(i);
    }
    return portName;
}

bool SerialPort::SetMask(uint32_t eventMask) {
    lines_ = 0;
    if (eventMask & 0x20) lines_ |= TIOCM_CD;
    if (eventMask & 0x10) lines_ |= TIOCM_DSR;
    if (eventMask & 0x08) lines_ |= TIOCM_CTS;
    if (lines_ == 0) return false;
    int status = 0;
    if (::ioctl(fd_, TIOCMGET, &status) != 0) return false;
    countsKnown_ = ReadTransitions(transitions_);
    return true;
}

bool SerialPort::ReadTransitions(uint64_t& transitions) const {
    serial_icounter_struct counts{};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0) return false;
    uint64_t total = 0;
    if (lines_ & TIOCM_CD) total += static_cast<uint32_t>(counts.dcd);
    if (lines_ & TIOCM_DSR) total += static_cast<uint32_t>(counts.dsr);
    if (lines_ & TIOCM_CTS) total += static_cast<uint32_t>(counts.cts);
    transitions = total;
    return true;
}

ModemLine::WaitResult SerialPort::WaitForChange() {
    if (lines_ == 0) return WaitResult::kFailed;
    if (::ioctl(fd_, TIOCMIWAIT, lines_) != 0) {
        if (errno == EINTR) return WaitResult::kInterrupted;
        return DeviceGone(errno) ? WaitResult::kGone : WaitResult::kFailed;
    }
    // The driver counts every transition; more than one since the last wait means edges were
    // missed and the durations in between are lost.
    uint64_t transitions = 0;
    if (!countsKnown_ || !ReadTransitions(transitions)) return WaitResult::kChanged;
    const uint64_t happened = transitions - transitions_;
    transitions_ = transitions;
    return happened > 1 ? WaitResult::kChangedAfterLoss : WaitResult::kChanged;
}

}  // namespace zembrix::platform
