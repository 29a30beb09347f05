#include "platform/qt/gnome_shell_hot_keys.h"

#include <map>

namespace zembrix::platform {

GnomeShellHotKeys::GnomeShellHotKeys(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {
    shell_->SetHotKeyListener([this](uint32_t id) {
        std::lock_guard lock(mutex_);
        if (listeners_.activated) listeners_.activated(int(id));
    });
}

GnomeShellHotKeys::~GnomeShellHotKeys() { shell_->SetHotKeyListener(nullptr); }

void GnomeShellHotKeys::SetListeners(Listeners listeners) {
    std::lock_guard lock(mutex_);
    listeners_ = std::move(listeners);
}

std::string GnomeShellHotKeys::GtkAccelerator(const std::string& trigger) {
    static const std::map<std::string, std::string> kModifiers = {
        {"CTRL", "<Control>"}, {"ALT", "<Alt>"}, {"SHIFT", "<Shift>"}, {"LOGO", "<Super>"}};
    std::string accelerator;
    size_t start = 0;
    for (;;) {
        const size_t plus = trigger.find('+', start);
        const std::string part =
            trigger.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) return part.empty() ? std::string() : accelerator + part;
        const auto modifier = kModifiers.find(part);
        if (modifier == kModifiers.end()) return {};
        accelerator += modifier->second;
        start = plus + 1;
    }
}

void GnomeShellHotKeys::Request(int id, const std::string& description, const std::string& preferredTrigger) {
    const std::string accelerator =
        preferredTrigger.empty() ? std::string() : GtkAccelerator(preferredTrigger);
    std::string refusal;
    if (!preferredTrigger.empty() && accelerator.empty()) {
        refusal = description + ": " + preferredTrigger + " names no key";
    } else if (!shell_->BindHotKey(uint32_t(id), accelerator)) {
        const std::string error = shell_->lastError();
        refusal = description + ": " +
                  (error.empty() ? "GNOME Shell did not grant " + accelerator + " (another shortcut holds it)"
                                 : error);
    }
    if (refusal.empty()) return;
    std::function<void(const std::string&)> failed;
    {
        std::lock_guard lock(mutex_);
        failed = listeners_.failed;
    }
    if (failed) failed(refusal);
}

std::unique_ptr<GnomeShellHotKeys> ConnectGnomeShellHotKeys() {
    std::shared_ptr<GnomeShell> shell = GnomeShell::ConnectInSession();
    if (!shell) return nullptr;
    return std::make_unique<GnomeShellHotKeys>(std::move(shell));
}

}  // namespace zembrix::platform
