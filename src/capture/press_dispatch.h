#pragma once

#include <atomic>
#include <cstdint>

#include "capture/key_dispatcher.h"
#include "capture/press_event.h"
#include "capture/window_timers.h"
#include "model/active_values.h"
#include "model/entry_triggers.h"
#include "model/key_database.h"

namespace zembrix::capture {

// Runs the Entries of the Group in force from press events, once per press whatever the remote
// sends during it: an Entry runs on its trigger (model::EntryTrigger: on the press, held, long, or
// double), every other press acts at once. "Enable Repeat Delay" holds back what would run for the
// repeat delay after its Entry ran, as it always has. Events come on the recognition thread; the
// repeat delay's tick on the window thread.
class PressDispatch : public PressEventObserver {
  public:
    // `timers` may be null: no repeat delay.
    PressDispatch(KeyDispatcher& dispatcher, const model::KeyDatabase& db, const model::ActiveValues& active,
                  WindowTimers* timers);

    // The triggers of the Entries; without them every Entry runs on a press. Set before presses come.
    void SetTriggers(const model::EntryTriggers* triggers) { triggers_ = triggers; }

    void OnPressEvent(const PressEvent& event) override;
    // The tick of the repeat-delay timer: the repeat delay is over.
    void OnRepeatDelayElapsed() { repeatLock_.store(0, std::memory_order_release); }
    bool repeatLocked() const { return repeatLock_.load(std::memory_order_acquire) != 0; }

  private:
    model::EntryTrigger TriggerOf(int key) const;
    void Run(int key);

    KeyDispatcher& dispatcher_;
    const model::KeyDatabase& db_;
    const model::ActiveValues& active_;
    WindowTimers* timers_;
    const model::EntryTriggers* triggers_ = nullptr;
    std::atomic<int32_t> repeatLock_{0};

    // The press in progress, for held Entries.
    int pressKey_ = -1;
    uint64_t pressAtUs_ = 0;
    uint64_t lastRunUs_ = 0;
};

}  // namespace zembrix::capture
