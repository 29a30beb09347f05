#pragma once

#include <functional>
#include <string>

namespace zembrix::platform {

// Shortcuts the desktop delivers whichever program has the focus, where it grants them to programs
// that ask (a Wayland desktop's GlobalShortcuts portal): the desktop shows the user the shortcuts
// asked for and lets them choose the keys. Presses and refusals come back through the listeners, on
// the back-end's own thread (the window's, for the portal).
class GlobalShortcuts {
  public:
    struct Listeners {
        std::function<void(int id)> activated;
        // The desktop refused or failed the request: the reason, for a message.
        std::function<void(const std::string& reason)> failed;
    };

    virtual ~GlobalShortcuts() = default;
    virtual void SetListeners(Listeners listeners) = 0;
    // Asks for one shortcut: `id` is ours, `description` what the desktop shows, `preferredTrigger`
    // the keys suggested in the desktop's notation ("CTRL+ALT+F9").
    virtual void Request(int id, const std::string& description, const std::string& preferredTrigger) = 0;
};

}  // namespace zembrix::platform
