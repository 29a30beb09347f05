#include "capture/press_dispatch.h"

namespace zembrix::capture {

PressDispatch::PressDispatch(KeyDispatcher& dispatcher, const model::KeyDatabase& db,
                             const model::ActiveValues& active, WindowTimers* timers)
    : dispatcher_(dispatcher), db_(db), active_(active), timers_(timers) {}

model::EntryTrigger PressDispatch::TriggerOf(int key) const {
    if (triggers_ == nullptr || key >= model::kSlotsPerGroup) return model::EntryTrigger::kPress;
    const std::optional<model::EntrySlot> slot = db_.SlotCopy(db_.groupInForce(), key);
    if (!slot || slot->entryInUse != 1) return model::EntryTrigger::kPress;
    return triggers_->Of(slot->groupName, slot->keyName);
}

void PressDispatch::OnPressEvent(const PressEvent& event) {
    using model::EntryTrigger;
    if (event.keyIndex < 0) return;
    switch (event.kind) {
        case PressEventKind::Press: {
            pressKey_ = event.keyIndex;
            pressAtUs_ = lastRunUs_ = event.atUs;
            const EntryTrigger trigger = TriggerOf(event.keyIndex);
            if (trigger == EntryTrigger::kPress || trigger == EntryTrigger::kHold) Run(event.keyIndex);
            break;
        }
        case PressEventKind::Repeat: {
            if (event.keyIndex != pressKey_ || TriggerOf(event.keyIndex) != EntryTrigger::kHold) break;
            const model::TriggerTimes times = triggers_->times();
            const uint64_t sincePress = event.atUs - pressAtUs_;
            const uint64_t sinceRun = event.atUs - lastRunUs_;
            const bool first = lastRunUs_ == pressAtUs_;
            if (sincePress < uint64_t(times.holdDelayMs) * 1000) break;
            if (!first && sinceRun < uint64_t(times.holdEveryMs) * 1000) break;
            lastRunUs_ = event.atUs;
            Run(event.keyIndex);
            break;
        }
        case PressEventKind::Long:
            if (TriggerOf(event.keyIndex) == EntryTrigger::kLong) Run(event.keyIndex);
            break;
        case PressEventKind::Double:
            if (TriggerOf(event.keyIndex) == EntryTrigger::kDouble) Run(event.keyIndex);
            break;
        case PressEventKind::Release:
            if (event.keyIndex == pressKey_) pressKey_ = -1;
            break;
        case PressEventKind::Short:
            break;
    }
}

void PressDispatch::Run(int key) {
    if (repeatLocked()) return;
    dispatcher_.DispatchKey(key);
    if (timers_ == nullptr || key >= model::kSlotsPerGroup) return;
    const std::optional<model::EntrySlot> slot = db_.SlotCopy(db_.groupInForce(), key);
    if (!slot || slot->repeatDelayEnabled != 1) return;
    repeatLock_.store(1, std::memory_order_release);
    timers_->StartRepeatDelay(active_.activeRepeatDelayMs.load(std::memory_order_relaxed));
}

}  // namespace zembrix::capture
