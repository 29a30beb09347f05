#include "actions/dispatcher.h"

#include <algorithm>

#include "actions/application_launcher.h"
#include "actions/hex_text.h"
#include "actions/target_window_finder.h"

namespace zembrix::actions {

std::string WindowStatusText(const model::EntrySlot& entry) {
    switch (entry.actionKind) {
        case model::kTopWindow:
            return "TOP Window";
        case model::kTargetWindow: {
            std::string text = entry.matchByTitle ? entry.windowTitle : "";
            if (entry.matchByClass) {
                if (!text.empty()) text += " + ";
                text += entry.windowClass;
            }
            return text;
        }
        case model::kLaunchApplication:
            return "Launch";
        default:
            return "";
    }
}

namespace {

bool SendsKeys(const model::EntrySlot& entry) {
    if (entry.actionKind != model::kTopWindow && entry.actionKind != model::kTargetWindow) return false;
    return std::any_of(entry.keyCodes.begin(), entry.keyCodes.end(), [](int32_t code) { return code != 0; });
}

}  // namespace

std::string Dispatcher::KeyName(int keyIndex) const {
    // The snapshot, not keyNames(): the UI thread may be changing the keys meanwhile.
    auto templates = database_.Templates();
    if (!templates || keyIndex < 0 || keyIndex >= templates->keyCount()) return "";
    return templates->names[keyIndex];
}

void Dispatcher::DispatchKey(int keyIndex) {
    if (keyIndex < 0 || keyIndex >= model::kSlotsPerGroup) return;
    // A copy: no lock is held while the actions below raise message boxes or call the desktop.
    std::optional<model::EntrySlot> slot = database_.SlotCopy(database_.groupInForce(), keyIndex);
    if (!slot) return;
    Carry(keyIndex, *slot);
}

void Dispatcher::DispatchEntry(int keyIndex, const model::EntrySlot& entry) {
    if (keyIndex < 0 || keyIndex >= model::kSlotsPerGroup) return;
    Carry(keyIndex, entry);
}

void Dispatcher::Carry(int keyIndex, const model::EntrySlot& slot) {
    StatusTexts texts;
    texts.keyName = KeyName(keyIndex);
    if (slot.entryInUse) {
        const bool missingSendsToFocus = active_ && active_->activeTargetMissingSendsToFocus.load();
        const bool reachedTarget = SendCommand(slot, windows_, injector_, messages_, missingSendsToFocus);
        texts.groupName = slot.groupName;
        texts.command = slot.commandText;
        texts.entryName = slot.entryName;
        texts.window = WindowStatusText(slot);
        if (!reachedTarget && !toldTargetWindowsUnavailable_.exchange(true)) {
            texts.window = kTargetWindowsUnavailableText;
        }
        if (SendsKeys(slot)) {
            if (std::string why = injector_.WhyKeysCannotArrive(); !why.empty())
                texts.window = std::move(why);
        }
        if (slot.actionKind == model::kLaunchApplication) {
            LaunchApplicationPath(slot.applicationPath, launcher_, messages_);
        }
    }
    if (slot.portAssigned == 1) {
        port_.OutputPortData(slot.portData);
        texts.portData = HexText(slot.portData);
    }
    statusPanel_.ShowRecognition(texts);
    FlipStatusColour();
}

void Dispatcher::FlipStatusColour() {
    int32_t toggle = statusColourToggle_.load();
    statusPanel_.SetStatusColour(toggle == 0 ? kStatusBlue : kStatusGreen);
    statusColourToggle_.store(toggle == 0 ? 1 : 0);
}

}  // namespace zembrix::actions
