#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zembrix::model {

// Little-endian values and length-prefixed strings of the key database file. Every read checks
// the bytes that remain first, so a corrupt length never turns into an allocation.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadI32(int32_t& value);
    bool ReadString(std::string& value);
    size_t remaining() const { return bytes_.size() - position_; }

  private:
    std::string_view bytes_;
    size_t position_ = 0;
};

class ByteWriter {
  public:
    void WriteU8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    // length < 255: one byte; < 0xFFFE: 0xFF + 16 bits; else 0xFF, 0xFFFF, 32 bits.
    void WriteString(std::string_view value);

    std::string& bytes() { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace zembrix::model
