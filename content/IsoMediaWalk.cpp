#include "content/IsoMediaWalk.h"

#include <cstring>
#include <string_view>

#include "content/BigEndian.h"

namespace {
constexpr size_t kBoxHeadBytes = 8;
constexpr size_t kLargeSizeBytes = 8;
constexpr size_t kFullBoxBytes = 4;  // version and flags in front of a full box's children
constexpr unsigned kDeepestBox = 16;

bool IsBoxType(std::span<const uint8_t> bytes, size_t at) {
  for (size_t i = 0; i < 4; ++i) {
    if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7E) return false;
  }
  return true;
}

// Containers whose children are boxes from the first byte of their body on.
bool IsContainer(std::string_view type) {
  static constexpr std::string_view kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf",
                                                     "moof", "traf", "mvex", "mfra", "udta", "tref", "ipro",
                                                     "sinf", "schi"};
  for (const std::string_view container : kContainers) {
    if (type == container) return true;
  }
  return false;
}

WalkResult WalkBoxes(std::span<const uint8_t> bytes, uint64_t first, uint64_t end, unsigned depth) {
  uint64_t at = first;
  while (at < end) {
    if (end - at < kBoxHeadBytes) return FaultAt(at, "a box header cut off by its parent's end");
    if (!IsBoxType(bytes, at + 4)) return FaultAt(at + 4, "a box type that is not four characters");
    uint64_t size = be32(bytes, at);
    uint64_t head = kBoxHeadBytes;
    if (size == 1) {
      if (end - at < kBoxHeadBytes + kLargeSizeBytes) return FaultAt(at, "a large box size cut off");
      size = be64(bytes, at + kBoxHeadBytes);
      head += kLargeSizeBytes;
    } else if (size == 0 && depth == 0) {
      size = end - at;  // the last box runs to the end of the file
    }
    if (size < head) return FaultAt(at, "a box smaller than its header");
    if (size > end - at) return FaultAt(at, "a box runs past its parent's end");
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (depth < kDeepestBox) {
      uint64_t children = 0;
      if (IsContainer(type)) children = at + head;
      if (type == "meta" && size >= head + kFullBoxBytes) children = at + head + kFullBoxBytes;
      if (children != 0) {
        if (WalkResult fault = WalkBoxes(bytes, children, at + size, depth + 1); fault) return fault;
      }
    }
    at += size;
  }
  return std::nullopt;
}
}  // namespace

WalkResult WalkIsoMedia(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBoxHeadBytes) return FaultAt(0, "too short for a box");
  return WalkBoxes(bytes, 0, bytes.size(), 0);
}
