#pragma once

#include <array>
#include <cstdint>

// Follows the LZW code stream of one GIF image without producing its pixels: every code
// must name an entry the table has (or the one being made), and the image ends with the end
// code. Fed a byte at a time, in the order of the image's data sub-blocks.
class GifLzwCheck {
 public:
  // minimumCodeSize: the image's LZW minimum code size, 1 to 11 (the caller checks it).
  explicit GifLzwCheck(uint8_t minimumCodeSize);

  enum class Step : uint8_t { kGoOn, kEnded, kBadCode };
  Step Feed(uint8_t byte);
  // Pixels the codes so far stand for.
  uint64_t Pixels() const { return pixels_; }

 private:
  Step Code(uint32_t code);
  void Clear();

  static constexpr uint32_t kTableSize = 4096;
  static constexpr uint32_t kLongestCode = 12;
  static constexpr uint32_t kNoCode = 0xFFFFFFFF;

  uint32_t clearCode_;
  uint32_t endCode_;
  uint32_t minimumBits_;
  uint32_t next_ = 0;
  uint32_t bits_ = 0;
  uint32_t previous_ = kNoCode;
  uint32_t buffer_ = 0;
  uint32_t buffered_ = 0;
  uint64_t pixels_ = 0;
  bool ended_ = false;
  std::array<uint16_t, kTableSize> length_{};  // pixels each entry stands for
};
