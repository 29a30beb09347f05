#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zembrix::platform {

// The data register of a parallel port through the Linux ppdev driver. Held open and claimed for
// as long as the object lives.
class PpdevPort {
  public:
    // The /dev/parportN whose base address (<procFolder>/parportN/base-addr) is `address`; nullopt
    // when there is none.
    static std::optional<std::string> DeviceForAddress(
        uint16_t address, const std::string& procFolder = "/proc/sys/dev/parport");
    // Opens, claims and turns the data lines to output; nullptr when that fails.
    static std::unique_ptr<PpdevPort> Open(uint16_t address);
    // The presence test: the device exists and can be opened for reading and writing.
    static bool Present(uint16_t address);

    ~PpdevPort();
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    void WriteData(uint8_t data);
    uint8_t ReadData();

  private:
    explicit PpdevPort(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace zembrix::platform
