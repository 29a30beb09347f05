#pragma once

#include "model/entry_slot.h"

namespace zembrix::capture {

// What recognition hands a recognised key to. Called on the recognition thread, once per
// recognised key while the repeat lock is free; it may block (a message box) and the durations
// that arrive meanwhile wait in the hand-over list.
class KeyDispatcher {
  public:
    virtual ~KeyDispatcher() = default;
    virtual void DispatchKey(int keyIndex) = 0;
    // Runs `entry`, a further Entry of key `keyIndex`'s button in the Group in force (not the one in
    // its slot), as DispatchKey runs the slot's. One that only notes which key ran hears it as that
    // key.
    virtual void DispatchEntry(int keyIndex, const model::EntrySlot& entry) {
        static_cast<void>(entry);
        DispatchKey(keyIndex);
    }
};

}  // namespace zembrix::capture
