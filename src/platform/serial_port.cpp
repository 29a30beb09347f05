#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zembrix::platform {

SerialPort::~SerialPort() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& devicePath) {
    // O_NONBLOCK: a port without carrier would otherwise block the open itself.
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return nullptr;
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
    return ::ioctl(fd_, TIOCMGET, &status) == 0;
}

ModemLine::WaitResult SerialPort::WaitForChange() {
    if (lines_ == 0) return WaitResult::kFailed;
    if (::ioctl(fd_, TIOCMIWAIT, lines_) == 0) return WaitResult::kChanged;
    return errno == EINTR ? WaitResult::kInterrupted : WaitResult::kFailed;
}

}  // namespace zembrix::platform
