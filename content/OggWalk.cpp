#include "content/OggWalk.h"

#include <array>
#include <cstring>

#include "content/BigEndian.h"
#include "format/LittleEndian.h"

namespace {
constexpr size_t kPageHeadBytes = 27;
constexpr size_t kCrcAt = 22;
constexpr size_t kSegmentCountAt = 26;
constexpr uint32_t kPolynomial = 0x04C11DB7;
constexpr uint8_t kVersion = 0;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000U) != 0 ? (r << 1) ^ kPolynomial : r << 1;
    table[i] = r;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

// The page's CRC with its own CRC field taken as zero.
uint32_t PageCrc(std::span<const uint8_t> page) {
  uint32_t crc = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    const uint8_t byte = i >= kCrcAt && i < kCrcAt + 4 ? uint8_t{0} : page[i];
    crc = (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}
}  // namespace

WalkResult WalkOgg(std::span<const uint8_t> bytes) {
  size_t at = 0;
  if (bytes.empty()) return FaultAt(0, "no Ogg page");
  while (at < bytes.size()) {
    if (!Holds(bytes, at, kPageHeadBytes) || std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
      return FaultAt(at, "an Ogg page was expected");
    }
    if (bytes[at + 4] != kVersion) return FaultAt(at + 4, "an Ogg page of an unknown version");
    const size_t segments = bytes[at + kSegmentCountAt];
    if (!Holds(bytes, at + kPageHeadBytes, segments)) return FaultAt(at, "an Ogg page runs past the end of the file");
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + kPageHeadBytes + i];
    const size_t pageBytes = kPageHeadBytes + segments + body;
    if (!Holds(bytes, at, pageBytes)) return FaultAt(at, "an Ogg page runs past the end of the file");
    if (PageCrc(bytes.subspan(at, pageBytes)) != le32(bytes, at + kCrcAt)) {
      return FaultAt(at, "an Ogg page's CRC does not match its bytes");
    }
    at += pageBytes;
  }
  return std::nullopt;
}
