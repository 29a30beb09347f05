#include "capture/press_release_time.h"

#include "protocols/ir_protocol.h"

namespace zembrix::capture {
namespace {

struct RepeatPeriod {
    const char* protocol;
    uint32_t periodUs;
};

// How often a held button's remote sends, where the protocol table sets no frame period.
constexpr RepeatPeriod kRepeatPeriods[] = {
    {"NEC", 108'000},       {"NECext", 108'000},  {"NEC42", 108'000}, {"NEC42ext", 108'000},
    {"Samsung32", 108'000}, {"Pioneer", 108'000}, {"RC5", 113'778},   {"RC5X", 113'778},
    {"RC6", 106'667},       {"RC6MCE", 106'667},  {"JVC", 60'000},    {"Kaseikyo", 130'000},
    {"RCA", 64'000},        {"Sharp", 100'000},   {"RCMM12", 28'000}, {"RCMM24", 28'000},
    {"RCMM32", 28'000},
};

}  // namespace

uint32_t RepeatPeriodOf(const std::string& protocol) {
    if (const uint32_t period = protocols::FramePeriodOf(protocol); period != 0) return period;
    for (const RepeatPeriod& entry : kRepeatPeriods)
        if (protocol == entry.protocol) return entry.periodUs;
    return 0;
}

uint32_t ReleaseTimeOf(const std::string& protocol) {
    const uint32_t period = RepeatPeriodOf(protocol);
    return period + period / 2;
}

}  // namespace zembrix::capture
