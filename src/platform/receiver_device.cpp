/*
 * Opens a receiver device by path and decides what kind it is. After a non-blocking read-write
 * open, a descriptor that answers the lirc probe is handed to the lirc setup, and any other
 * descriptor is offered to the serial port code, which closes it when it refuses it. A failed open
 * becomes a message that names the cause and, for permission errors, the group to join.
 */
#include "platform/receiver_device.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/lirc_device.h"
#include "platform/serial_port.h"

namespace zembrix::platform {
namespace {

// The group owning the device node; serial ports conventionally belong to "dialout".
std::string DeviceGroup(const std::string& devicePath) {
    // A node that cannot be stat-ed falls back to the serial default group. A root-owned node (gid
    // 0), or one whose gid has no group entry, yields an empty name, which OpenFailureReason reads
    // as root-only access.
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0) return "dialout";
    if (const group* owner = ::getgrgid(info.st_gid)) {
        if (info.st_gid != 0) return owner->gr_name;
    }
    return "";
}

}  // namespace

// Several errno values share one message: ENOENT, ENODEV and ENXIO all mean the node or the device
// behind it is absent. Any unlisted code falls through to the C library's text for it.
std::string OpenFailureReason(int error, const std::string& devicePath) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device (is the receiver plugged in?)";
        case EACCES:
        case EPERM: {
            const std::string group = DeviceGroup(devicePath);
            if (group.empty())
                return "permission denied; only root may open it: a udev rule can give it to a group "
                       "(see the README, \"Receivers\")";
            return "permission denied; add your user to the group \"" + group + "\" (sudo usermod -aG " +
                   group + " $USER) and log in again";
        }
        case EBUSY:
            return "the device is in use by another program";
        default:
            return std::strerror(error);
    }
}

OpenedReceiver OpenReceiver(const std::string& devicePath) {
    OpenedReceiver receiver;
    // O_NONBLOCK: a serial port without carrier would otherwise block the open itself.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        receiver.error = OpenFailureReason(errno, devicePath);
        return receiver;
    }
    uint32_t features = 0;
    // The probe fills `features`, which is then passed on to Setup along with the same descriptor.
    if (LircDevice::IsLirc(fd, features)) {
        receiver.lirc = LircDevice::Setup(fd, features, receiver.error);
        return receiver;
    }
    // Adopt reports into its own string, and receiver.error is copied from it only when Adopt
    // returns null, so a successful open leaves error empty.
    std::string serialError;
    receiver.serial = SerialPort::Adopt(fd, serialError);
    if (!receiver.serial) receiver.error = serialError;
    return receiver;
}

}  // namespace zembrix::platform
