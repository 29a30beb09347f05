#pragma once

#include <mutex>

#include "actions/keystroke_injector.h"
#include "platform/uinput_keyboard.h"

namespace zembrix::actions {

// The virtual-keyboard back-end: each code's Linux key, one key event and a SYN report written to
// the descriptor (a uinput keyboard in the program, a pipe in tests). A code without a key sends
// nothing. Thread-safe: the recognition thread and the window both send.
class UinputKeystrokeInjector : public KeystrokeInjector {
  public:
    explicit UinputKeystrokeInjector(int fd) : writer_(fd) {}
    void SendKey(uint8_t virtualKey, bool down) override;

  private:
    std::mutex mutex_;
    platform::KeyEventWriter writer_;
};

}  // namespace zembrix::actions
