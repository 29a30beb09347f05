#pragma once

#include "capture/capture_state.h"
#include "capture/key_dispatcher.h"

namespace zembrix::capture {

// Hands recognised keys on, except while CaptureState::dispatchHeld is set: a button pressed to
// learn or to try a key on the Learn Key page must not also run its Entries.
class DispatchGate : public KeyDispatcher {
  public:
    DispatchGate(KeyDispatcher& inner, const CaptureState& state) : inner_(inner), state_(state) {}

    void DispatchKey(int keyIndex) override;
    void DispatchEntry(int keyIndex, const model::EntrySlot& entry) override;

  private:
    KeyDispatcher& inner_;
    const CaptureState& state_;
};

}  // namespace zembrix::capture
