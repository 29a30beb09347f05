#pragma once

#include <cstdint>
#include <string>

namespace zembrix::actions {

// The six texts of one dispatched button, in the order the panel shows them.
struct StatusTexts {
    std::string entryName;
    std::string keyName;
    std::string groupName;
    std::string command;
    std::string portData;
    std::string window;

    bool operator==(const StatusTexts&) const = default;
};

// 0xRRGGBB colours of the status values.
constexpr uint32_t kStatusBlue = 0x0505FF;   // RGB(5, 5, 255)
constexpr uint32_t kStatusGreen = 0x14D900;  // RGB(20, 217, 0)

// The main window's status panel; called from the recognition thread, so an implementation hands
// the texts to its own thread.
class StatusPanel {
  public:
    virtual ~StatusPanel() = default;
    virtual void ShowRecognition(const StatusTexts& texts) = 0;
    virtual void SetStatusColour(uint32_t rgb) = 0;
};

}  // namespace zembrix::actions
