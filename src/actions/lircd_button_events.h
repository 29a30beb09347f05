#pragma once

#include <optional>
#include <string>

#include "capture/press_event.h"

namespace zembrix::actions::lircd {

// How a press looks to LIRC clients: one line as it begins (repeat count 0), one per repeat with
// the tracker's count (capped at lircd's two hex digits), and with release events a "<key>_UP" line
// once the press is over. The gestures have no line. Each receiver's presses are its own: a press on
// the network is named by its receiver (see lircd::RemoteWord).
struct ButtonEvent {
    int keyIndex = -1;
    unsigned repeatCount = 0;
    bool release = false;
    std::string receiver;  // empty for the local receiver

    bool operator==(const ButtonEvent&) const = default;
};

std::optional<ButtonEvent> LineEventOf(const capture::PressEvent& event, bool releaseEvents);

}  // namespace zembrix::actions::lircd
