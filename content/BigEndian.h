#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Big-endian field readers over a byte span for the formats that store them so (JPEG, PNG,
// ISO media). A field that does not lie wholly inside the span reads as 0; callers check
// the length they need before they rely on a value.

inline uint16_t be16(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
  return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

inline uint32_t be32(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  return (static_cast<uint32_t>(bytes[offset]) << 24) | (static_cast<uint32_t>(bytes[offset + 1]) << 16) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 8) | static_cast<uint32_t>(bytes[offset + 3]);
}

inline uint64_t be64(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 8) return 0;
  return (static_cast<uint64_t>(be32(bytes, offset)) << 32) | be32(bytes, offset + 4);
}

// Whether the n bytes at offset lie inside bytes.
inline bool Holds(std::span<const uint8_t> bytes, uint64_t offset, uint64_t n) {
  return offset <= bytes.size() && bytes.size() - offset >= n;
}
