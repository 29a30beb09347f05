#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zembrix::platform {

// Something that sends IR: durations (µs, mark first, an odd count) on a carrier.
class IrTransmitter {
  public:
    virtual ~IrTransmitter() = default;
    // Sends once and returns when it is sent; false with the reason in `error`.
    virtual bool Send(const std::vector<uint32_t>& durations, uint32_t carrierHz, std::string& error) = 0;
};

}  // namespace zembrix::platform
