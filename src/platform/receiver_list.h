#pragma once

#include <string>
#include <vector>

namespace zembrix::platform {

struct ReceiverInfo {
    std::string path;         // /dev/lirc0, /dev/ttyUSB0
    std::string description;  // from sysfs: the device's name and driver

    bool operator==(const ReceiverInfo&) const = default;
};

// The receivers present, in name order: every lircN that can receive (a transmitter has no
// protocols to decode), every ttyUSBn and ttyACMn, and every ttySn with a UART behind it (the
// kernel keeps ttyS nodes for ports that do not exist; their type is 0). The roots are parameters
// so that a fake tree can stand in for /dev and /sys.
std::vector<ReceiverInfo> ListReceivers(const std::string& devRoot = "/dev",
                                        const std::string& sysRoot = "/sys");

// "/dev/ttyUSB0 - FT232R USB UART (ftdi_sio)", as the Settings page lists it.
std::string ReceiverLabel(const ReceiverInfo& receiver);

}  // namespace zembrix::platform
