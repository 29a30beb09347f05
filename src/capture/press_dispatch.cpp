#include "capture/press_dispatch.h"

namespace zembrix::capture {

using model::EntryTrigger;

PressDispatch::PressDispatch(KeyDispatcher& dispatcher, const model::KeyDatabase& db,
                             const model::ActiveValues& active, WindowTimers* timers)
    : dispatcher_(dispatcher), db_(db), active_(active), timers_(timers) {}

PressDispatch::Button PressDispatch::ButtonOf(int key) const {
    Button button;
    button.key = key;
    std::optional<model::EntrySlot> slot;
    if (key < model::kSlotsPerGroup) slot = db_.SlotCopy(db_.groupInForce(), key);
    const bool hasEntry = slot && slot->entryInUse == 1;
    const EntryTrigger slotTrigger = hasEntry && triggers_ != nullptr
                                         ? triggers_->Of(slot->groupName, slot->keyName)
                                         : EntryTrigger::kPress;
    // The slot runs on a press also when it holds no Entry, as a key always has: the dispatcher
    // decides what that does (a PortAssignment's byte, the status texts).
    button.byTrigger[static_cast<size_t>(slotTrigger)] = Action{true, slot ? *slot : model::EntrySlot{}};
    if (!hasEntry) return button;
    for (model::MoreEntry& more : db_.moreEntries.OfButton(slot->groupName, slot->keyName)) {
        std::optional<Action>& place = button.byTrigger[static_cast<size_t>(more.trigger)];
        if (!place) place = Action{false, std::move(more.entry)};  // the slot's own trigger wins
    }
    return button;
}

void PressDispatch::OnPressEvent(const PressEvent& event) {
    if (event.keyIndex < 0) return;
    Press& press = presses_[event.receiver];
    const Button& button = press.button;
    const bool ofThePress = event.keyIndex == button.key;
    switch (event.kind) {
        case PressEventKind::Press: {
            press.button = ButtonOf(event.keyIndex);
            press.held = true;
            press.pressAtUs = press.lastRunUs = event.atUs;
            const bool waits = button.On(EntryTrigger::kLong) || button.On(EntryTrigger::kDouble);
            press.pressWaits = waits && button.On(EntryTrigger::kPress).has_value();
            if (const auto& entry = button.On(EntryTrigger::kPress); entry && !waits) Run(button.key, *entry);
            if (const auto& hold = button.On(EntryTrigger::kHold)) Run(button.key, *hold);
            break;
        }
        case PressEventKind::Repeat:
            if (ofThePress && press.held) OnRepeat(press, event);
            break;
        case PressEventKind::Long:
            if (!ofThePress) break;
            press.pressWaits = false;  // not a short press
            if (const auto& entry = button.On(EntryTrigger::kLong)) Run(button.key, *entry);
            break;
        case PressEventKind::Double:
            // The second press of a double is no press of its own where the button has a double
            // Entry; elsewhere it is a press like any other.
            if (!ofThePress || !button.On(EntryTrigger::kDouble)) break;
            press.pressWaits = false;
            Run(button.key, *button.On(EntryTrigger::kDouble));
            break;
        case PressEventKind::Release:
            if (!ofThePress) break;
            press.held = false;
            // With a double Entry too, only Short says that no second press follows.
            if (press.pressWaits && !button.On(EntryTrigger::kDouble)) {
                press.pressWaits = false;
                Run(button.key, *button.On(EntryTrigger::kPress));
            }
            break;
        case PressEventKind::Short:
            if (!ofThePress || !press.pressWaits) break;
            press.pressWaits = false;
            Run(button.key, *button.On(EntryTrigger::kPress));
            break;
    }
}

void PressDispatch::OnRepeat(Press& press, const PressEvent& event) {
    const std::optional<Action>& hold = press.button.On(EntryTrigger::kHold);
    if (!hold) return;
    const model::TriggerTimes times = triggers_ != nullptr ? triggers_->times() : model::TriggerTimes{};
    const uint64_t sincePress = event.atUs - press.pressAtUs;
    const uint64_t sinceRun = event.atUs - press.lastRunUs;
    const bool first = press.lastRunUs == press.pressAtUs;
    if (sincePress < uint64_t(times.holdDelayMs) * 1000) return;
    if (!first && sinceRun < uint64_t(times.holdEveryMs) * 1000) return;
    press.lastRunUs = event.atUs;
    Run(press.button.key, *hold);
}

void PressDispatch::Run(int key, const Action& action) {
    if (repeatLocked()) return;
    if (action.inSlot)
        dispatcher_.DispatchKey(key);
    else
        dispatcher_.DispatchEntry(key, action.entry);
    if (timers_ == nullptr || action.entry.repeatDelayEnabled != 1) return;
    repeatLock_.store(1, std::memory_order_release);
    timers_->StartRepeatDelay(active_.activeRepeatDelayMs.load(std::memory_order_relaxed));
}

}  // namespace zembrix::capture
