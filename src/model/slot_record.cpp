#include "model/slot_record.h"

namespace zembrix::model {
namespace {

bool IsFlag(int32_t value) { return value == 0 || value == 1; }

}  // namespace

void WriteSlotRecord(ByteWriter& out, const EntrySlot& slot) {
    out.WriteString(slot.groupName);
    out.WriteString(slot.entryName);
    out.WriteString(slot.keyName);
    for (int32_t code : slot.keyCodes) out.WriteI32(code);
    out.WriteString(slot.commandText);
    out.WriteI32(slot.actionKind);
    out.WriteString(slot.windowClass);
    out.WriteString(slot.windowTitle);
    out.WriteI32(slot.matchByClass);
    out.WriteI32(slot.matchByTitle);
    out.WriteU8(slot.portData);
    out.WriteI32(slot.portAssigned);
    out.WriteI32(slot.entryInUse);
    out.WriteString(slot.applicationPath);
    out.WriteI32(slot.repeatDelayEnabled);
}

bool IsSlotAsWritten(const EntrySlot& slot) {
    return IsFlag(slot.matchByClass) && IsFlag(slot.matchByTitle) && IsFlag(slot.portAssigned) &&
           IsFlag(slot.entryInUse) && IsFlag(slot.repeatDelayEnabled) && slot.IsUsed();
}

bool ReadSlotRecord(ByteReader& in, EntrySlot& slot) {
    bool ok = in.ReadString(slot.groupName) && in.ReadString(slot.entryName) && in.ReadString(slot.keyName);
    for (int32_t& code : slot.keyCodes) ok = ok && in.ReadI32(code);
    return ok && in.ReadString(slot.commandText) && in.ReadI32(slot.actionKind) &&
           in.ReadString(slot.windowClass) && in.ReadString(slot.windowTitle) &&
           in.ReadI32(slot.matchByClass) && in.ReadI32(slot.matchByTitle) && in.ReadU8(slot.portData) &&
           in.ReadI32(slot.portAssigned) && in.ReadI32(slot.entryInUse) &&
           in.ReadString(slot.applicationPath) && in.ReadI32(slot.repeatDelayEnabled);
}

}  // namespace zembrix::model
