#pragma once

#include <memory>
#include <string>

#include "platform/modem_line.h"
#include "platform/sample_source.h"

namespace zembrix::platform {

// A receiver opened by path: a serial port watched for line changes, or a kernel IR receiver read
// in mode2. Which one is told by the device's answer to LIRC_GET_FEATURES, never by its name, so
// udev symlinks (/dev/lirc-usb, /dev/serial/by-id/...) work.
struct OpenedReceiver {
    std::unique_ptr<ModemLine> serial;
    std::unique_ptr<SampleSource> lirc;
    // Why it could not be opened and what to do about it, when neither is set.
    std::string error;

    bool opened() const { return serial || lirc; }
    const char* kind() const { return lirc ? "kernel IR receiver (lirc, mode2)" : "serial port"; }
};

OpenedReceiver OpenReceiver(const std::string& devicePath);

// The reason an open of `devicePath` failed with `error` (an errno), with the fix when there is
// one: the group that grants access to the device.
std::string OpenFailureReason(int error, const std::string& devicePath);

}  // namespace zembrix::platform
