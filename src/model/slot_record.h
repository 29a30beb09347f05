#pragma once

#include "model/byte_stream.h"
#include "model/entry_slot.h"

namespace zembrix::model {

// The fifteen EntrySlot fields in the order of a Zembrix.bin record, as every file that keeps whole
// Entries writes them.
void WriteSlotRecord(ByteWriter& out, const EntrySlot& slot);
bool ReadSlotRecord(ByteReader& in, EntrySlot& slot);

// Whether a record read back is as the writer writes it: each flag 0 or 1, and an Entry or a
// PortAssignment in it. Anything else is a damaged record, not a value to guess at.
bool IsSlotAsWritten(const EntrySlot& slot);

}  // namespace zembrix::model
