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
    const bool ofThePress = event.keyIndex == button_.key;
    switch (event.kind) {
        case PressEventKind::Press: {
            button_ = ButtonOf(event.keyIndex);
            held_ = true;
            pressAtUs_ = lastRunUs_ = event.atUs;
            const bool waits = button_.On(EntryTrigger::kLong) || button_.On(EntryTrigger::kDouble);
            pressWaits_ = waits && button_.On(EntryTrigger::kPress).has_value();
            if (const auto& press = button_.On(EntryTrigger::kPress); press && !waits) Run(*press);
            if (const auto& hold = button_.On(EntryTrigger::kHold)) Run(*hold);
            break;
        }
        case PressEventKind::Repeat:
            if (ofThePress && held_) OnRepeat(event);
            break;
        case PressEventKind::Long:
            if (!ofThePress) break;
            pressWaits_ = false;  // not a short press
            if (const auto& entry = button_.On(EntryTrigger::kLong)) Run(*entry);
            break;
        case PressEventKind::Double:
            // The second press of a double is no press of its own where the button has a double
            // Entry; elsewhere it is a press like any other.
            if (!ofThePress || !button_.On(EntryTrigger::kDouble)) break;
            pressWaits_ = false;
            Run(*button_.On(EntryTrigger::kDouble));
            break;
        case PressEventKind::Release:
            if (!ofThePress) break;
            held_ = false;
            // With a double Entry too, only Short says that no second press follows.
            if (pressWaits_ && !button_.On(EntryTrigger::kDouble)) {
                pressWaits_ = false;
                Run(*button_.On(EntryTrigger::kPress));
            }
            break;
        case PressEventKind::Short:
            if (!ofThePress || !pressWaits_) break;
            pressWaits_ = false;
            Run(*button_.On(EntryTrigger::kPress));
            break;
    }
}

void PressDispatch::OnRepeat(const PressEvent& event) {
    const std::optional<Action>& hold = button_.On(EntryTrigger::kHold);
    if (!hold) return;
    const model::TriggerTimes times = triggers_ != nullptr ? triggers_->times() : model::TriggerTimes{};
    const uint64_t sincePress = event.atUs - pressAtUs_;
    const uint64_t sinceRun = event.atUs - lastRunUs_;
    const bool first = lastRunUs_ == pressAtUs_;
    if (sincePress < uint64_t(times.holdDelayMs) * 1000) return;
    if (!first && sinceRun < uint64_t(times.holdEveryMs) * 1000) return;
    lastRunUs_ = event.atUs;
    Run(*hold);
}

void PressDispatch::Run(const Action& action) {
    if (repeatLocked()) return;
    if (action.inSlot)
        dispatcher_.DispatchKey(button_.key);
    else
        dispatcher_.DispatchEntry(button_.key, action.entry);
    if (timers_ == nullptr || action.entry.repeatDelayEnabled != 1) return;
    repeatLock_.store(1, std::memory_order_release);
    timers_->StartRepeatDelay(active_.activeRepeatDelayMs.load(std::memory_order_relaxed));
}

}  // namespace zembrix::capture
