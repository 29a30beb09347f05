#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sample_source.h"

namespace zembrix::platform {

// A kernel IR receiver (/dev/lircN) read in mode2. Open checks what the device can do and sets it
// up: mode2 reception and a short receive timeout, so the end of a press is reported promptly.
class LircDevice : public SampleSource {
  public:
    // The receive timeout asked for: longer than any space inside a code, short enough that the
    // last pulse of a press is reported at once.
    static constexpr uint32_t kReceiveTimeoutMicroseconds = 30000;

    ~LircDevice() override;
    LircDevice(const LircDevice&) = delete;
    LircDevice& operator=(const LircDevice&) = delete;

    // Whether the open descriptor answers LIRC_GET_FEATURES (a lirc device, whatever its name).
    static bool IsLirc(int fd, uint32_t& features);
    // Takes over `fd`, a lirc device (IsLirc true). Null, with the reason in `error`, when it
    // cannot receive in mode2.
    static std::unique_ptr<LircDevice> Setup(int fd, uint32_t features, std::string& error);
    // Reads samples from `fd` (owned) without any set-up: a pipe that stands in for a device.
    static std::unique_ptr<LircDevice> Adopt(int fd);

    ReadResult Read(std::vector<uint32_t>& samples) override;

  private:
    explicit LircDevice(int fd) : fd_(fd) {}

    int fd_;
    // Bytes of a sample split across reads (a pipe may deliver any number of bytes).
    uint8_t partial_[4] = {};
    size_t partialLength_ = 0;
};

}  // namespace zembrix::platform
