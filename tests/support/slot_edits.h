#pragma once

#include <cstdint>
#include <string>

#include "model/entry_slot.h"

namespace zembrix::testing {

// A KeyDatabase::EditSlot edit that gives the slot a PortAssignment, leaving its Entry alone.
inline auto AssignPortData(std::string group, std::string key, uint8_t data) {
    return [=](model::EntrySlot& slot) {
        slot.groupName = group;
        slot.keyName = key;
        slot.portData = data;
        slot.portAssigned = 1;
    };
}

}  // namespace zembrix::testing
