#include "content/JpegWalk.h"

#include <cstring>

#include "content/BigEndian.h"
#include "content/TrailingBytes.h"

namespace {
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kRst0 = 0xD0;
constexpr uint8_t kRst7 = 0xD7;
constexpr uint8_t kTem = 0x01;
constexpr uint8_t kStuffed = 0x00;
constexpr uint8_t kFirstSegmentMarker = 0xC0;  // 02h..BFh are reserved
constexpr size_t kMarkerBytes = 2;
constexpr size_t kLengthBytes = 2;
constexpr uint16_t kRestartCycle = 8;
// Images appended behind the first (previews of the multi-picture format) are walked too,
// so many of them.
constexpr unsigned kMostImages = 8;

// Skips the entropy-coded data of a scan from at: the offset of the marker that ends it.
// Inside it an FFh is followed by 00h (a stuffed byte), a restart marker of the next number,
// or more FFh (fill); anything else is the next marker.
WalkResult SkipEntropyData(std::span<const uint8_t> bytes, size_t& at) {
  uint16_t nextRestart = 0;
  while (at < bytes.size()) {
    const void* found = std::memchr(bytes.data() + at, kMarkerPrefix, bytes.size() - at);
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data());
    if (at + 1 >= bytes.size()) break;
    const uint8_t next = bytes[at + 1];
    if (next == kStuffed) {
      at += kMarkerBytes;
    } else if (next == kMarkerPrefix) {
      at += 1;
    } else if (next >= kRst0 && next <= kRst7) {
      if (next - kRst0 != nextRestart) return FaultAt(at, "restart marker out of order in the entropy-coded data");
      nextRestart = static_cast<uint16_t>((nextRestart + 1) % kRestartCycle);
      at += kMarkerBytes;
    } else {
      return std::nullopt;
    }
  }
  return FaultAt(bytes.size(), "the entropy-coded data ends without an end-of-image marker");
}
// One image from its start of image: the offset one past its end of image in end.
WalkResult WalkImage(std::span<const uint8_t> bytes, size_t first, size_t& end) {
  if (!Holds(bytes, first, kMarkerBytes) || bytes[first] != kMarkerPrefix || bytes[first + 1] != kSoi) {
    return FaultAt(first, "no JPEG start-of-image marker");
  }
  size_t at = first + kMarkerBytes;
  bool scanned = false;
  while (at < bytes.size()) {
    if (bytes[at] != kMarkerPrefix) return FaultAt(at, "a marker was expected");
    // Fill bytes may stand in front of a marker.
    size_t code = at + 1;
    while (code < bytes.size() && bytes[code] == kMarkerPrefix) ++code;
    if (code >= bytes.size()) break;
    const uint8_t marker = bytes[code];
    at = code + 1;
    if (marker == kEoi) {
      if (!scanned) return FaultAt(code - 1, "end of image before any scan");
      end = at;
      return std::nullopt;
    }
    if (marker == kSoi) return FaultAt(code - 1, "a second start-of-image marker");
    if (marker == kTem || (marker >= kRst0 && marker <= kRst7)) continue;
    if (marker < kFirstSegmentMarker) return FaultAt(code - 1, "a reserved marker");
    if (!Holds(bytes, at, kLengthBytes)) break;
    const uint16_t length = be16(bytes, at);
    if (length < kLengthBytes) return FaultAt(at, "a segment length below 2");
    if (!Holds(bytes, at, length)) return FaultAt(at, "a segment runs past the end of the file");
    at += length;
    if (marker == kSos) {
      scanned = true;
      if (WalkResult fault = SkipEntropyData(bytes, at); fault) return fault;
    }
  }
  return FaultAt(bytes.size(), "the file ends without an end-of-image marker");
}
}  // namespace

WalkResult WalkJpeg(std::span<const uint8_t> bytes) {
  size_t at = 0;
  for (unsigned image = 0; image < kMostImages; ++image) {
    size_t end = 0;
    if (WalkResult fault = WalkImage(bytes, at, end); fault) return fault;
    at = end;
    if (IsShortPadding(bytes.subspan(at))) return std::nullopt;
    if (!Holds(bytes, at, kMarkerBytes) || bytes[at] != kMarkerPrefix || bytes[at + 1] != kSoi) break;
  }
  return FaultAt(at, "data after the end-of-image marker");
}
