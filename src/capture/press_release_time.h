#pragma once

#include <cstdint>
#include <string>

namespace zembrix::capture {

// The silence after a key's last code that ends its press: the protocol's repeat period (from one
// copy or repeat frame to the next while a button is held) and half of it again, as a remote's own
// timing wanders; 0 for a protocol without a known period (the tracker's default then holds).
uint32_t ReleaseTimeOf(const std::string& protocol);

// From the start of one copy or repeat frame to the start of the next while a button is held; 0
// where the protocol sets none.
uint32_t RepeatPeriodOf(const std::string& protocol);

}  // namespace zembrix::capture
