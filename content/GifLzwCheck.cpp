#include "content/GifLzwCheck.h"

GifLzwCheck::GifLzwCheck(uint8_t minimumCodeSize)
    : clearCode_(1u << minimumCodeSize), endCode_(clearCode_ + 1), minimumBits_(minimumCodeSize + 1u) {
  for (uint32_t i = 0; i < clearCode_; ++i) length_[i] = 1;
  Clear();
}

void GifLzwCheck::Clear() {
  next_ = clearCode_ + 2;
  bits_ = minimumBits_;
  previous_ = kNoCode;
}

GifLzwCheck::Step GifLzwCheck::Feed(uint8_t byte) {
  if (ended_) return Step::kEnded;
  buffer_ |= uint32_t{byte} << buffered_;
  buffered_ += 8;
  while (buffered_ >= bits_) {
    const uint32_t code = buffer_ & ((1u << bits_) - 1);
    buffer_ >>= bits_;
    buffered_ -= bits_;
    const Step step = Code(code);
    if (step != Step::kGoOn) {
      ended_ = step == Step::kEnded;
      return step;
    }
  }
  return Step::kGoOn;
}

GifLzwCheck::Step GifLzwCheck::Code(uint32_t code) {
  if (code == clearCode_) {
    Clear();
    return Step::kGoOn;
  }
  if (code == endCode_) return Step::kEnded;
  if (previous_ == kNoCode) {
    // The first code after a clear is a single pixel.
    if (code >= clearCode_) return Step::kBadCode;
    pixels_ += 1;
    previous_ = code;
    return Step::kGoOn;
  }
  // A code may name an entry of the table or the one this code makes.
  if (code > next_ || (code > endCode_ && code < next_ && length_[code] == 0)) return Step::kBadCode;
  if (code == next_ && next_ >= kTableSize) return Step::kBadCode;
  const uint32_t made = length_[previous_] + 1u;
  pixels_ += code == next_ ? made : length_[code];
  if (next_ < kTableSize) {
    length_[next_] = static_cast<uint16_t>(made);
    ++next_;
    if (next_ == (1u << bits_) && bits_ < kLongestCode) ++bits_;
  }
  previous_ = code;
  return Step::kGoOn;
}
