#pragma once

#include <memory>
#include <string>

#include "platform/modem_line.h"

namespace zembrix::platform {

// A serial device watched for modem-status changes (TIOCMIWAIT). Opened read-write, exclusively
// (TIOCEXCL) and without becoming the controlling terminal; DTR and RTS are left raised, since the
// usual home-made receivers take their power from them.
class SerialPort : public ModemLine {
  public:
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Null when the device cannot be opened (missing, busy, no permission).
    static std::unique_ptr<SerialPort> Open(const std::string& devicePath);
    // Takes over an open descriptor; null (descriptor closed, reason in `error`) when it is not a
    // serial port or cannot be had exclusively.
    static std::unique_ptr<SerialPort> Adopt(int fd, std::string& error);
    // "COM1".."COM4" name /dev/ttyS0../dev/ttyS3; any other name is taken as a device path.
    static std::string DevicePathForPort(const std::string& portName);

    bool SetMask(uint32_t eventMask) override;
    WaitResult WaitForChange() override;

  private:
    explicit SerialPort(int fd) : fd_(fd) {}
    // The driver's count of transitions on the selected line (TIOCGICOUNT); false when it has none.
    bool ReadTransitions(uint64_t& transitions) const;

    int fd_;
    int lines_ = 0;  // TIOCM_* bits of the selected line
    bool countsKnown_ = false;
    uint64_t transitions_ = 0;  // at the end of the last wait
};

}  // namespace zembrix::platform
