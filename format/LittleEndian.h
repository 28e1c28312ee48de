#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Little-endian field readers over a byte span. A field that does not lie wholly inside
// the span reads as 0, so a short buffer can never be read past its end.

inline uint8_t le8(std::span<const uint8_t> bytes, size_t offset) {
  return offset < bytes.size() ? bytes[offset] : uint8_t{0};
}

inline uint16_t le16(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t le32(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline uint64_t le64(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 8) return 0;
  return static_cast<uint64_t>(le32(bytes, offset)) |
         (static_cast<uint64_t>(le32(bytes, offset + 4)) << 32);
}
