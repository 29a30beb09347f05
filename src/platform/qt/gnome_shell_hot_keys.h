#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/global_shortcuts.h"
#include "platform/qt/gnome_shell.h"

namespace zembrix::platform {

// The group hot keys on GNOME on Wayland, grabbed by Zembrix's GNOME Shell extension: the keys
// asked for are taken as they are (GNOME shows no dialog). Presses reach the listeners on the
// receiver's thread; a refusal at once, on the caller's.
class GnomeShellHotKeys : public GlobalShortcuts {
  public:
    explicit GnomeShellHotKeys(std::shared_ptr<GnomeShell> shell);
    ~GnomeShellHotKeys() override;

    void SetListeners(Listeners listeners) override;
    // `preferredTrigger` in the portal's notation ("CTRL+ALT+F9"), as for the portal; an empty
    // one lets the keys of `id` go.
    void Request(int id, const std::string& description, const std::string& preferredTrigger) override;

    // GTK's notation of a portal trigger: "CTRL+ALT+F9" is "<Control><Alt>F9"; empty when it names
    // no key.
    static std::string GtkAccelerator(const std::string& trigger);

  private:
    std::shared_ptr<GnomeShell> shell_;
    std::mutex mutex_;
    Listeners listeners_;
};

// On a GNOME Wayland session whose Shell runs Zembrix's extension, its hot keys; nullptr
// elsewhere (why it is not there is on stderr when the session is GNOME's).
std::unique_ptr<GnomeShellHotKeys> ConnectGnomeShellHotKeys();

}  // namespace zembrix::platform
