#pragma once

namespace zembrix::capture {

// What recognition hands a recognised key to. Called on the recognition thread, once per
// recognised key while the repeat lock is free; it may block (a message box) and the durations
// that arrive meanwhile wait in the hand-over list.
class KeyDispatcher {
  public:
    virtual ~KeyDispatcher() = default;
    virtual void DispatchKey(int keyIndex) = 0;
};

}  // namespace zembrix::capture
