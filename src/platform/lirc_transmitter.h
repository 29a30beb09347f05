#pragma once

#include <memory>
#include <string>

#include "platform/ir_transmitter.h"

namespace zembrix::platform {

// A kernel IR transmitter (/dev/lircN that can send pulses, lirc(4)).
class LircTransmitter : public IrTransmitter {
  public:
    ~LircTransmitter() override;
    LircTransmitter(const LircTransmitter&) = delete;
    LircTransmitter& operator=(const LircTransmitter&) = delete;

    // Opens `path` for sending; null, with the reason in `error`, when it cannot be opened, is no
    // lirc device or cannot send.
    static std::unique_ptr<LircTransmitter> Open(const std::string& path, std::string& error);

    bool Send(const std::vector<uint32_t>& durations, uint32_t carrierHz, std::string& error) override;

  private:
    LircTransmitter(int fd, uint32_t features) : fd_(fd), features_(features) {}

    int fd_;
    uint32_t features_;
};

}  // namespace zembrix::platform
