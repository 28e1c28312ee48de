#include "content/Mp3Walk.h"

#include <cstring>

#include "content/BigEndian.h"

namespace {
constexpr size_t kId3v2HeadBytes = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;
constexpr size_t kId3v1Bytes = 128;
constexpr size_t kFrameHeadBytes = 4;
constexpr uint32_t kVersionMpeg1 = 3;
constexpr uint32_t kVersionReserved = 1;
constexpr uint32_t kLayerReserved = 0;
constexpr uint32_t kLayer1 = 3;
constexpr uint32_t kLayer3 = 1;

// Bit rates in kbit/s by [MPEG-1?][layer index 1..3][bit-rate index].
constexpr uint16_t kBitRates[2][4][16] = {
    {{0}, {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0}, {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}}};
constexpr uint32_t kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// The length of the frame whose header is at at; 0 when no valid header stands there.
size_t FrameLength(std::span<const uint8_t> bytes, size_t at) {
  if (!Holds(bytes, at, kFrameHeadBytes)) return 0;
  const uint32_t h = be32(bytes, at);
  if ((h >> 21) != 0x7FF) return 0;
  const uint32_t version = (h >> 19) & 3;
  const uint32_t layer = (h >> 17) & 3;
  const uint32_t rateIndex = (h >> 12) & 15;
  const uint32_t sampleIndex = (h >> 10) & 3;
  const uint32_t padding = (h >> 9) & 1;
  if (version == kVersionReserved || layer == kLayerReserved || sampleIndex == 3) return 0;
  const bool mpeg1 = version == kVersionMpeg1;
  const uint32_t kbps = kBitRates[mpeg1 ? 1 : 0][layer][rateIndex];
  const uint32_t rate = kSampleRates[version][sampleIndex];
  if (kbps == 0 || rate == 0) return 0;
  const uint32_t bps = kbps * 1000;
  if (layer == kLayer1) return (12 * bps / rate + padding) * 4;
  const uint32_t factor = layer == kLayer3 && !mpeg1 ? 72 : 144;
  return factor * bps / rate + padding;
}

// What may follow the last frame: ID3v1, an APE tag, or zeros.
bool IsTrailer(std::span<const uint8_t> rest) {
  if (rest.size() == kId3v1Bytes && std::memcmp(rest.data(), "TAG", 3) == 0) return true;
  if (rest.size() >= 8 && std::memcmp(rest.data(), "APETAGEX", 8) == 0) return true;
  for (const uint8_t c : rest) {
    if (c != 0) return false;
  }
  return true;
}
}  // namespace

WalkResult WalkMp3(std::span<const uint8_t> bytes) {
  size_t at = 0;
  if (bytes.size() >= kId3v2HeadBytes && std::memcmp(bytes.data(), "ID3", 3) == 0) {
    size_t size = 0;
    for (size_t i = 6; i < kId3v2HeadBytes; ++i) {
      if ((bytes[i] & 0x80) != 0) return FaultAt(i, "an ID3v2 size that is not synchsafe");
      size = (size << 7) | bytes[i];
    }
    at = kId3v2HeadBytes + size + ((bytes[5] & kId3v2FooterFlag) != 0 ? kId3v2HeadBytes : 0);
    if (at > bytes.size()) return FaultAt(6, "the ID3v2 tag is longer than the file");
  }
  size_t frames = 0;
  while (at < bytes.size()) {
    const size_t length = FrameLength(bytes, at);
    if (length == 0) {
      if (frames > 0 && IsTrailer(bytes.subspan(at))) return std::nullopt;
      return FaultAt(at, frames == 0 ? "no MPEG audio frame header" : "the frame headers stop chaining");
    }
    if (!Holds(bytes, at, length)) return FaultAt(at, "the last frame runs past the end of the file");
    at += length;
    ++frames;
  }
  if (frames == 0) return FaultAt(at, "no MPEG audio frame");
  return std::nullopt;
}
