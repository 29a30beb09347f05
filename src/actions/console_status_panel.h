#pragma once

#include <cstdio>
#include <mutex>

#include "actions/status_panel.h"

namespace zembrix::actions {

// The headless runner's status panel: one line per dispatched button with the six texts,
// tab-separated, in the panel's order. The colour is not shown.
class ConsoleStatusPanel : public StatusPanel {
  public:
    explicit ConsoleStatusPanel(std::FILE* out = stdout) : out_(out) {}
    void ShowRecognition(const StatusTexts& texts) override;
    void SetStatusColour(uint32_t) override {}

  private:
    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace zembrix::actions
