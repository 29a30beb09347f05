#pragma once

#include <atomic>
#include <cstdint>

#include "actions/keystroke_injector.h"
#include "actions/parallel_port.h"
#include "actions/status_panel.h"
#include "capture/key_dispatcher.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "platform/process_launcher.h"
#include "platform/window_system.h"

namespace zembrix::actions {

// Carries out a recognised key on the recognition thread: slot k of the Group in force (a copy taken
// under the database's lock) or a further Entry of its button, its keystrokes, target window or launch, then
// its port byte, then the six status texts and the alternating colour.
class Dispatcher : public capture::KeyDispatcher {
  public:
    Dispatcher(const model::KeyDatabase& database, StatusPanel& statusPanel, model::MessageSink& messages,
               KeystrokeInjector& injector, platform::WindowSystem& windows,
               platform::ProcessLauncher& launcher, ParallelPort& port,
               const model::ActiveValues* active = nullptr)
        : database_(database),
          statusPanel_(statusPanel),
          messages_(messages),
          injector_(injector),
          windows_(windows),
          launcher_(launcher),
          port_(port),
          active_(active) {}

    void DispatchKey(int keyIndex) override;
    void DispatchEntry(int keyIndex, const model::EntrySlot& entry) override;

  private:
    // The Entry's keystrokes, target window or launch, its port byte, the status texts.
    void Carry(int keyIndex, const model::EntrySlot& slot);
    std::string KeyName(int keyIndex) const;
    void FlipStatusColour();

    const model::KeyDatabase& database_;
    StatusPanel& statusPanel_;
    model::MessageSink& messages_;
    KeystrokeInjector& injector_;
    platform::WindowSystem& windows_;
    platform::ProcessLauncher& launcher_;
    ParallelPort& port_;
    const model::ActiveValues* active_;  // the settings in force; null: all off
    std::atomic<int32_t> statusColourToggle_{1};
    std::atomic<bool> toldTargetWindowsUnavailable_{false};  // the status text is shown once
};

// The Window text of the status panel for an in-use Entry.
std::string WindowStatusText(const model::EntrySlot& entry);

}  // namespace zembrix::actions
