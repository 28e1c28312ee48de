#include "content/PngWalk.h"

#include <cstring>

#include "content/BigEndian.h"
#include "content/ContentLibraries.h"
#include "content/TrailingBytes.h"

namespace {
constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkHeadBytes = 8;  // length and type
constexpr size_t kCrcBytes = 4;
constexpr uint32_t kLargestChunk = 0x7FFFFFFF;

bool IsChunkType(std::span<const uint8_t> type) {
  for (const uint8_t c : type) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

uint32_t CrcOf(const ContentLibraries& z, std::span<const uint8_t> bytes) {
  uLong crc = z.crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: a chunk is at most 2^31 bytes.
  crc = z.crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
  return static_cast<uint32_t>(crc);
}
}  // namespace

WalkResult WalkPng(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    return FaultAt(0, "no PNG signature");
  }
  const ContentLibraries& z = ContentLibraries::Get();
  size_t at = sizeof kSignature;
  bool first = true;
  while (Holds(bytes, at, kChunkHeadBytes)) {
    const uint32_t length = be32(bytes, at);
    const auto type = bytes.subspan(at + 4, 4);
    if (length > kLargestChunk) return FaultAt(at, "a chunk length above 2^31 - 1");
    if (!IsChunkType(type)) return FaultAt(at + 4, "a chunk type that is not four letters");
    if (first && std::memcmp(type.data(), "IHDR", 4) != 0) return FaultAt(at + 4, "the first chunk is not IHDR");
    first = false;
    if (!Holds(bytes, at + kChunkHeadBytes, uint64_t{length} + kCrcBytes)) {
      return FaultAt(at, "a chunk runs past the end of the file");
    }
    const size_t crcAt = at + kChunkHeadBytes + length;
    // Without zlib the chunks are walked, their CRCs not compared.
    if (z.HasZlib() && CrcOf(z, bytes.subspan(at + 4, length + 4)) != be32(bytes, crcAt)) {
      return FaultAt(at, "a chunk's CRC does not match its data");
    }
    at = crcAt + kCrcBytes;
    if (std::memcmp(type.data(), "IEND", 4) == 0) {
      if (IsShortPadding(bytes.subspan(at))) return std::nullopt;
      return FaultAt(at, "data after the IEND chunk");
    }
  }
  return FaultAt(at, "the file ends without an IEND chunk");
}
