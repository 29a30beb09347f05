/*
 * Maps a capture press event to the lircd line it produces, or to none.
 */
#include "actions/lircd_button_events.h"

#include <algorithm>

#include "actions/lircd_protocol.h"

namespace zembrix::actions::lircd {

std::optional<ButtonEvent> LineEventOf(const capture::PressEvent& event, bool releaseEvents) {
    switch (event.kind) {
        case capture::PressEventKind::Press:
            return ButtonEvent{event.keyIndex, 0, false, event.receiver};
        case capture::PressEventKind::Repeat:
            // A long hold keeps the last count, capped at kMaxRepeatCount: a repeat of 300 is sent
            // as 255.
            return ButtonEvent{event.keyIndex, std::min(event.repeat, kMaxRepeatCount), false,
                               event.receiver};
        case capture::PressEventKind::Release:
            if (releaseEvents) return ButtonEvent{event.keyIndex, 0, true, event.receiver};
            return std::nullopt;
        // Any other kind, such as a gesture, produces no line.
        default:
            return std::nullopt;
    }
}

}  // namespace zembrix::actions::lircd
