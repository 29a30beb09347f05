#pragma once

#include <optional>
#include <string>

#include "actions/keystroke_injector.h"
#include "model/entry_slot.h"
#include "model/message_sink.h"
#include "platform/window_system.h"

namespace zembrix::actions {

// The first top-level window whose class and title equal the given ones, each compared only when
// given, whole and without regard to case; with neither, the first window.
std::optional<platform::WindowId> FindTargetWindow(platform::WindowSystem& windows,
                                                   const std::optional<std::string>& className,
                                                   const std::optional<std::string>& title);

// Whole-text comparison without regard to case (ASCII and the common European letters of UTF-8).
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

// The "Cannot find target-window" message for the Entry's matcher.
std::string TargetWindowNotFoundText(const model::EntrySlot& entry);

// The status panel's window text, once, when a TargetWindow Entry went to the focused window.
constexpr const char* kTargetWindowsUnavailableText = "Target windows are not available on this desktop";

// Delivers an Entry's keystroke command: to the focused window for a TopWindow Entry; for a
// TargetWindow Entry, to its window brought to the front first, or, when there is no such window,
// an error box and no keys (Ctrl+W meant for a closed window must not close another). Only with
// `missingSendsToFocus`, where the desktop cannot list every window, do the keys of a window not
// found go to the focused window, without the error; the result is then false. Other kinds do
// nothing.
bool SendCommand(const model::EntrySlot& entry, platform::WindowSystem& windows, KeystrokeInjector& injector,
                 model::MessageSink& messages, bool missingSendsToFocus = false);

}  // namespace zembrix::actions
