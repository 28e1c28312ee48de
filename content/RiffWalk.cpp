#include "content/RiffWalk.h"

#include <algorithm>
#include <cstring>

#include "content/BigEndian.h"
#include "content/TrailingBytes.h"
#include "format/LittleEndian.h"

namespace {
constexpr size_t kChunkHeadBytes = 8;
constexpr size_t kFormHeadBytes = 12;  // "RIFF", size, form type
constexpr unsigned kDeepestList = 8;

bool IsFourCc(std::span<const uint8_t> bytes, size_t at) {
  for (size_t i = 0; i < 4; ++i) {
    if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7E) return false;
  }
  return true;
}

// The chunks from first to end, which they must fill exactly; LIST chunks are walked into.
WalkResult WalkChunks(std::span<const uint8_t> bytes, uint64_t first, uint64_t end, unsigned depth) {
  uint64_t at = first;
  while (at < end) {
    if (end - at < kChunkHeadBytes) return FaultAt(at, "a chunk header cut off by its container's end");
    if (!IsFourCc(bytes, at)) return FaultAt(at, "a chunk id that is not four characters");
    const uint64_t size = le32(bytes, at + 4);
    const uint64_t padded = size + (size & 1);
    if (end - at - kChunkHeadBytes < size) return FaultAt(at + 4, "a chunk runs past its container's end");
    const bool list = std::memcmp(bytes.data() + at, "LIST", 4) == 0;
    if (list && depth < kDeepestList && size >= 4) {
      if (WalkResult fault = WalkChunks(bytes, at + kFormHeadBytes, at + kChunkHeadBytes + size, depth + 1); fault) {
        return fault;
      }
    }
    // The pad byte of the last chunk may be missing: many writers leave it off.
    at += kChunkHeadBytes + std::min(padded, end - at - kChunkHeadBytes);
  }
  return std::nullopt;
}
}  // namespace

WalkResult WalkRiff(std::span<const uint8_t> bytes) {
  if (bytes.size() < kFormHeadBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0) return FaultAt(0, "no RIFF header");
  const uint64_t formEnd = uint64_t{le32(bytes, 4)} + kChunkHeadBytes;
  if (formEnd > bytes.size()) return FaultAt(4, "the RIFF form is longer than the file");
  if (!IsFourCc(bytes, 8)) return FaultAt(8, "a form type that is not four characters");
  if (WalkResult fault = WalkChunks(bytes, kFormHeadBytes, formEnd, 0); fault) return fault;
  if (!IsShortPadding(bytes.subspan(formEnd))) return FaultAt(formEnd, "data after the RIFF form");
  return std::nullopt;
}
