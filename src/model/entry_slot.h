#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zembrix::model {

enum ActionKind : int32_t {
    kTopWindow = 0,
    kTargetWindow = 1,
    kLaunchApplication = 2,
};

constexpr int kKeyCodeCount = 5;

// One cell of a Group: at most one Entry (entryInUse) and at most one PortAssignment
// (portAssigned). The field order is the order of the key database file.
struct EntrySlot {
    std::string groupName;
    std::string entryName;
    std::string keyName;
    std::array<int32_t, kKeyCodeCount> keyCodes{};
    std::string commandText;
    int32_t actionKind = kTopWindow;
    std::string windowClass;
    std::string windowTitle;
    int32_t matchByClass = 0;
    int32_t matchByTitle = 0;
    uint8_t portData = 0;
    int32_t portAssigned = 0;
    int32_t entryInUse = 0;
    std::string applicationPath;
    int32_t repeatDelayEnabled = 0;

    bool IsUsed() const { return entryInUse == 1 || portAssigned == 1; }

    // Empties the Entry; the Group and key names and the byte stay while a PortAssignment does.
    void ClearEntry();
    // Drops the PortAssignment and leaves every other field.
    void ClearPortAssignment();

    bool operator==(const EntrySlot&) const = default;
};

}  // namespace zembrix::model
