/*
 * Creates a virtual keyboard through uinput and writes key reports to it. Create opens the device
 * node, declares the key and sync event types and each allowed key code, then sets up and creates
 * the device. The resulting object owns the descriptor, and its destructor destroys the device
 * before closing it. Key presses go through KeyEventWriter, which writes each key event together
 * with its sync event in one write loop.
 */
#include "platform/uinput_keyboard.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zembrix::platform {
namespace {

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    // The loop is needed because write may accept only part of the buffer. EINTR retries the
    // write, while a zero return or any other error, such as EAGAIN from a non-blocking
    // descriptor, gives false.
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

input_event Event(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;  // the kernel stamps the time
}

bool SetUp(int fd, const std::vector<uint16_t>& keys) {
    // Capabilities must be declared before UI_DEV_SETUP and UI_DEV_CREATE. Any failing ioctl stops
    // setup and leaves errno for Create to report.
    if (::ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0 || ::ioctl(fd, UI_SET_EVBIT, EV_SYN) < 0) return false;
    for (uint16_t key : keys) {
        if (::ioctl(fd, UI_SET_KEYBIT, static_cast<int>(key)) < 0) return false;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x5A42;  // "ZB"
    setup.id.product = 0x0001;
    // Copying at most size minus one bytes keeps the last byte of the zeroed name as its
    // terminator.
    std::strncpy(setup.name, "Zembrix virtual keyboard", UINPUT_MAX_NAME_SIZE - 1);
    return ::ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ::ioctl(fd, UI_DEV_CREATE) == 0;
}

}  // namespace

bool KeyEventWriter::WriteKey(uint16_t linuxKeyCode, bool down) {
    const input_event events[] = {Event(EV_KEY, linuxKeyCode, down ? 1 : 0), Event(EV_SYN, SYN_REPORT, 0)};
    return WriteAll(fd_, events, sizeof events);
}

std::optional<UinputKeyboard> UinputKeyboard::Create(const std::string& devicePath,
                                                     const std::vector<uint16_t>& keys, std::string& error) {
    const int fd = ::open(devicePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    if (!SetUp(fd, keys)) {
        // errno is read before close, so the message describes the failed setup call.
        error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return UinputKeyboard(fd);
}

UinputKeyboard::UinputKeyboard(UinputKeyboard&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UinputKeyboard& UinputKeyboard::operator=(UinputKeyboard&& other) noexcept {
    if (this != &other) {
        // Running the destructor on this releases the current device and descriptor before the
        // other's are taken. The moved-from object keeps -1, which its destructor skips.
        this->~UinputKeyboard();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UinputKeyboard::~UinputKeyboard() {
    if (fd_ < 0) return;
    ::ioctl(fd_, UI_DEV_DESTROY);
    ::close(fd_);
}

std::string UinputKeyboard::EventDevicePath() const {
    char name[64] = {};
    // The sysfs name may fill at most 63 bytes, so the zeroed array stays terminated.
    if (::ioctl(fd_, UI_GET_SYSNAME(sizeof name - 1), name) < 0) return {};
    // The sysfs folder of the input device holds one eventN entry.
    const std::string folder = std::string("/sys/devices/virtual/input/") + name;
    // Probes event0 up to event1023 in order and takes the first one present.
    for (int n = 0; n < 1024; ++n) {
        const std::string event = "event" + std::to_string(n);
        if (::access((folder + "/" + event).c_str(), F_OK) == 0) return "/dev/input/" + event;
    }
    return {};
}

}  // namespace zembrix::platform
