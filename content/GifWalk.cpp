#include "content/GifWalk.h"

#include <cstring>

#include "content/BigEndian.h"
#include "content/GifLzwCheck.h"
#include "format/LittleEndian.h"
#include "content/TrailingBytes.h"

namespace {
constexpr size_t kHeaderBytes = 13;  // signature, version and the logical screen descriptor
constexpr size_t kPackedFieldAt = 10;
constexpr size_t kImageDescriptorBytes = 10;  // separator included
constexpr size_t kImagePackedAt = 9;
constexpr uint8_t kColorTableFlag = 0x80;
constexpr uint8_t kColorTableSizeMask = 0x07;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kLargestLzwCodeSize = 11;

size_t ColorTableBytes(uint8_t packed) {
  if ((packed & kColorTableFlag) == 0) return 0;
  return size_t{3} << ((packed & kColorTableSizeMask) + 1);
}

// Skips a chain of sub-blocks from at (each a size byte and that many bytes, up to a
// block of size 0).
WalkResult SkipSubBlocks(std::span<const uint8_t> bytes, size_t& at) {
  while (at < bytes.size()) {
    const uint8_t size = bytes[at];
    if (size == 0) {
      ++at;
      return std::nullopt;
    }
    if (!Holds(bytes, at + 1, size)) return FaultAt(at, "a data sub-block runs past the end of the file");
    at += 1 + size;
  }
  return FaultAt(bytes.size(), "the file ends inside a block's data");
}
// An image's data sub-blocks from at, their bytes fed to the LZW check: the codes must be
// valid and reach the end code, standing for at least the image's pixels.
WalkResult CheckImageData(std::span<const uint8_t> bytes, size_t& at, uint8_t codeSize, uint64_t pixels) {
  GifLzwCheck lzw(codeSize);
  GifLzwCheck::Step step = GifLzwCheck::Step::kGoOn;
  while (at < bytes.size()) {
    const uint8_t size = bytes[at];
    if (size == 0) {
      ++at;
      if (step != GifLzwCheck::Step::kEnded) return FaultAt(at - 1, "image data without its LZW end code");
      if (lzw.Pixels() < pixels) return FaultAt(at - 1, "image data that stands for fewer pixels than the image has");
      return std::nullopt;
    }
    if (!Holds(bytes, at + 1, size)) return FaultAt(at, "a data sub-block runs past the end of the file");
    for (size_t i = at + 1; i <= at + size && step == GifLzwCheck::Step::kGoOn; ++i) {
      step = lzw.Feed(bytes[i]);
      if (step == GifLzwCheck::Step::kBadCode) return FaultAt(i, "an LZW code the table does not have");
    }
    at += 1 + size;
  }
  return FaultAt(bytes.size(), "the file ends inside a block's data");
}
}  // namespace

WalkResult WalkGif(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes ||
      (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)) {
    return FaultAt(0, "no GIF signature");
  }
  size_t at = kHeaderBytes + ColorTableBytes(bytes[kPackedFieldAt]);
  while (at < bytes.size()) {
    const uint8_t introducer = bytes[at];
    if (introducer == kTrailer) {
      if (IsShortPadding(bytes.subspan(at + 1))) return std::nullopt;
      return FaultAt(at + 1, "data after the GIF trailer");
    }
    if (introducer == kExtension) {
      if (!Holds(bytes, at, 2)) break;
      at += 2;
    } else if (introducer == kImage) {
      if (!Holds(bytes, at, kImageDescriptorBytes + 1)) break;
      const size_t codeSizeAt = at + kImageDescriptorBytes + ColorTableBytes(bytes[at + kImagePackedAt]);
      if (codeSizeAt >= bytes.size()) break;
      if (bytes[codeSizeAt] == 0 || bytes[codeSizeAt] > kLargestLzwCodeSize) {
        return FaultAt(codeSizeAt, "an LZW code size outside 1 to 11");
      }
      const uint64_t pixels = uint64_t{le16(bytes, at + 5)} * le16(bytes, at + 7);
      at = codeSizeAt + 1;
      if (WalkResult fault = CheckImageData(bytes, at, bytes[codeSizeAt], pixels); fault) return fault;
      continue;
    } else {
      return FaultAt(at, "neither an extension, an image nor the trailer");
    }
    if (WalkResult fault = SkipSubBlocks(bytes, at); fault) return fault;
  }
  return FaultAt(bytes.size(), "the file ends without the GIF trailer");
}
