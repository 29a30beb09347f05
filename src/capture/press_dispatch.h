#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "capture/key_dispatcher.h"
#include "capture/press_event.h"
#include "capture/window_timers.h"
#include "model/active_values.h"
#include "model/entry_triggers.h"
#include "model/key_database.h"

namespace zembrix::capture {

// Runs the Entries of the Group in force from press events, once per press whatever the remote
// sends during it. A button may carry one Entry per trigger (model::EntryTrigger): the one in its
// slot, on the slot's trigger, and its further Entries (model::MoreEntries), each on its own.
// press runs as the press begins, hold then again while held, long once held past the long time,
// double on the second of two quick presses. A button that also has a long Entry runs its press
// Entry on the release of a short press, one that has a double Entry when no second press came
// (Short); every other press acts at once. "Enable Repeat Delay" of the Entry that ran holds back
// what would run for the repeat delay, as it always has. Events come on the recognition thread; the
// repeat delay's tick on the window thread.
class PressDispatch : public PressEventObserver {
  public:
    // `timers` may be null: no repeat delay.
    PressDispatch(KeyDispatcher& dispatcher, const model::KeyDatabase& db, const model::ActiveValues& active,
                  WindowTimers* timers);

    // The triggers of the slots' Entries; without them every slot's Entry runs on a press. Set before
    // presses come.
    void SetTriggers(const model::EntryTriggers* triggers) { triggers_ = triggers; }

    void OnPressEvent(const PressEvent& event) override;
    // The tick of the repeat-delay timer: the repeat delay is over.
    void OnRepeatDelayElapsed() { repeatLock_.store(0, std::memory_order_release); }
    bool repeatLocked() const { return repeatLock_.load(std::memory_order_acquire) != 0; }

  private:
    // What a button does on one trigger: its slot (as the dispatcher carries a key out, also a
    // PortAssignment alone), or a further Entry.
    struct Action {
        bool inSlot = true;
        model::EntrySlot entry;
    };
    // A button's Entries in the Group in force, by trigger, as they stood when its press began.
    struct Button {
        int key = -1;
        std::array<std::optional<Action>, 4> byTrigger;

        const std::optional<Action>& On(model::EntryTrigger trigger) const {
            return byTrigger[static_cast<size_t>(trigger)];
        }
    };

    // The press in progress on one input (the last one begun there), for held Entries and the
    // press Entry that waits. Inputs keep their own: a receiver on the network presses on its own
    // clock, and must not end or step the local one's press.
    struct Press {
        Button button;
        bool held = false;
        bool pressWaits = false;
        uint64_t pressAtUs = 0;
        uint64_t lastRunUs = 0;
    };

    Button ButtonOf(int key) const;
    void Run(int key, const Action& action);
    void OnRepeat(Press& press, const PressEvent& event);

    KeyDispatcher& dispatcher_;
    const model::KeyDatabase& db_;
    const model::ActiveValues& active_;
    WindowTimers* timers_;
    const model::EntryTriggers* triggers_ = nullptr;
    std::atomic<int32_t> repeatLock_{0};

    // By receiver name (empty: the local receiver).
    std::map<std::string, Press> presses_;
};

}  // namespace zembrix::capture
