#include "capture/press_event.h"

namespace zembrix::capture {

const char* PressEventName(PressEventKind kind) {
    switch (kind) {
        case PressEventKind::Press:
            return "press";
        case PressEventKind::Repeat:
            return "repeat";
        case PressEventKind::Release:
            return "release";
        case PressEventKind::Short:
            return "short";
        case PressEventKind::Long:
            return "long";
        case PressEventKind::Double:
            return "double";
    }
    return "press";
}

}  // namespace zembrix::capture
