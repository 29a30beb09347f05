/*
 * Finds the parport device whose base address matches, through the parport entries under /proc,
 * and drives its data register with ppdev ioctls. Open claims the port and turns the data lines to
 * output, undoing both steps if either fails; the destructor releases the claim and closes the
 * descriptor.
 */
#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zembrix::platform {
namespace {

// base-addr holds the base address in decimal, then the upper base address.
std::optional<unsigned long> BaseAddress(const std::filesystem::path& folder) {
    std::ifstream file(folder / "base-addr");
    unsigned long address = 0;
    // Reads only the first number. A missing or unreadable file gives nullopt, which never equals
    // an address.
    if (!(file >> address)) return std::nullopt;
    return address;
}

}  // namespace

std::optional<std::string> PpdevPort::DeviceForAddress(uint16_t address, const std::string& procFolder) {
    std::error_code error;
    // The error_code form does not throw, so a missing folder just yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(procFolder, error)) {
        std::string name = entry.path().filename().string();
        // Accepts only "parport" followed by one or more digits, such as parport0; "parport" alone
        // and "parport0a" are skipped.
        if (name.size() <= 7 || name.rfind("parport", 0) != 0 ||
            name.find_first_not_of("0123456789", 7) != std::string::npos) {
            continue;
        }
        if (BaseAddress(entry.path()) == address) return "/dev/" + name;
    }
    return std::nullopt;
}

std::unique_ptr<PpdevPort> PpdevPort::Open(uint16_t address) {
    auto device = DeviceForAddress(address);
    if (!device) return nullptr;
    int fd = open(device->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    int forward = 0;  // data lines driven by us
    if (ioctl(fd, PPCLAIM) != 0) {
        close(fd);
        return nullptr;
    }
    if (ioctl(fd, PPDATADIR, &forward) != 0) {
        ioctl(fd, PPRELEASE);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<PpdevPort>(new PpdevPort(fd));
}

bool PpdevPort::Present(uint16_t address) {
    auto device = DeviceForAddress(address);
    if (!device) return false;
    int fd = open(device->c_str(), O_RDWR | O_CLOEXEC);
    // Opens and closes without claiming, so a port another program holds can still count as
    // present.
    if (fd < 0) return false;
    close(fd);
    return true;
}

PpdevPort::~PpdevPort() {
    ioctl(fd_, PPRELEASE);
    close(fd_);
}

void PpdevPort::WriteData(uint8_t data) { ioctl(fd_, PPWDATA, &data); }

uint8_t PpdevPort::ReadData() {
    unsigned char data = 0;
    // A failed read leaves 0.
    ioctl(fd_, PPRDATA, &data);
    return data;
}

}  // namespace zembrix::platform
