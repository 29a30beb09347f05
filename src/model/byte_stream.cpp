/*
 * Reads and writes little-endian integers and length-prefixed strings over a byte buffer.
 * ByteReader walks a borrowed view with a cursor, and ByteWriter appends to a string it owns. Each
 * fixed-size read checks the bytes that remain before it moves the cursor, so a failed integer
 * read leaves the position where it was. A failed ReadString may already have consumed part of its
 * length prefix.
 */
#include "model/byte_stream.h"

namespace zembrix::model {

bool ByteReader::ReadU8(uint8_t& value) {
    if (remaining() < 1) return false;
    value = static_cast<uint8_t>(bytes_[position_++]);
    return true;
}

bool ByteReader::ReadU16(uint16_t& value) {
    if (remaining() < 2) return false;
    value = 0;
    // Bytes are combined least significant first: the bytes 0x34 then 0x12 give 0x1234.
    for (int i = 0; i < 2; ++i)
        value |= static_cast<uint16_t>(static_cast<uint8_t>(bytes_[position_++]) << (8 * i));
    return true;
}

bool ByteReader::ReadU32(uint32_t& value) {
    if (remaining() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[position_++])) << (8 * i);
    return true;
}

bool ByteReader::ReadI32(int32_t& value) {
    uint32_t raw = 0;
    if (!ReadU32(raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool ByteReader::ReadString(std::string& value) {
    uint8_t shortLength = 0;
    if (!ReadU8(shortLength)) return false;
    uint32_t length = shortLength;
    // The prefix comes in tiers: 0xFF escapes to a 16-bit length, and a 16-bit 0xFFFF escapes
    // again to a 32-bit one. For example, 300 bytes are announced as FF 2C 01.
    if (shortLength == 0xFF) {
        uint16_t mediumLength = 0;
        if (!ReadU16(mediumLength)) return false;
        length = mediumLength;
        if (mediumLength == 0xFFFF && !ReadU32(length)) return false;
    }
    // The decoded length is checked against what remains before anything is copied, so a huge
    // 32-bit length fails here.
    if (length > remaining()) return false;
    value.assign(bytes_.substr(position_, length));
    position_ += length;
    return true;
}

void ByteWriter::WriteU16(uint16_t value) {
    for (int i = 0; i < 2; ++i) WriteU8(static_cast<uint8_t>(value >> (8 * i)));
}

void ByteWriter::WriteU32(uint32_t value) {
    for (int i = 0; i < 4; ++i) WriteU8(static_cast<uint8_t>(value >> (8 * i)));
}

void ByteWriter::WriteString(std::string_view value) {
    size_t length = value.size();
    // 0xFF in the first byte and 0xFFFF in the 16-bit field are escapes, so a length of 255 needs
    // the 16-bit form and lengths from 0xFFFE up take the 32-bit form.
    if (length < 0xFF) {
        WriteU8(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        WriteU8(0xFF);
        WriteU16(static_cast<uint16_t>(length));
    } else {
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<uint32_t>(length));
    }
    bytes_.append(value);
}

}  // namespace zembrix::model
