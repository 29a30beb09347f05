#include "capture/dispatch_gate.h"

namespace zembrix::capture {

void DispatchGate::DispatchKey(int keyIndex) {
    if (state_.dispatchHeld.load(std::memory_order_acquire) != 0) return;
    inner_.DispatchKey(keyIndex);
}

void DispatchGate::DispatchEntry(int keyIndex, const model::EntrySlot& entry) {
    if (state_.dispatchHeld.load(std::memory_order_acquire) != 0) return;
    inner_.DispatchEntry(keyIndex, entry);
}

}  // namespace zembrix::capture
