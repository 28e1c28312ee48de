#include "content/GzipWalk.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "content/ContentLibraries.h"
#include "content/TrailingBytes.h"

namespace {
constexpr int kGzipWindowBits = 15 + 16;
constexpr size_t kOutputBytes = 64 << 10;
constexpr size_t kLargestPiece = std::numeric_limits<uInt>::max() >> 1;
constexpr uint8_t kMagic0 = 0x1F;
constexpr uint8_t kMagic1 = 0x8B;

}  // namespace

WalkResult WalkGzip(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != kMagic0 || bytes[1] != kMagic1) return FaultAt(0, "no gzip header");
  const ContentLibraries& z = ContentLibraries::Get();
  if (!z.HasZlib()) return std::nullopt;
  z_stream stream{};
  if (InflateInit2(z, &stream, kGzipWindowBits) != Z_OK) return FaultAt(0, "zlib could not start");
  std::array<uint8_t, kOutputBytes> out{};
  size_t fed = 0;
  size_t memberStart = 0;
  WalkResult fault;
  for (;;) {
    if (stream.avail_in == 0 && fed < bytes.size()) {
      const size_t piece = std::min(bytes.size() - fed, kLargestPiece);
      stream.next_in = const_cast<Bytef*>(bytes.data() + fed);
      stream.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = z.inflate(&stream, Z_NO_FLUSH);
    const size_t consumed = fed - stream.avail_in;
    if (status == Z_STREAM_END) {
      // Another member may follow; a little padding after the last one is taken.
      if (IsShortPadding(bytes.subspan(consumed))) break;
      if (bytes.size() - consumed < 2 || bytes[consumed] != kMagic0 || bytes[consumed + 1] != kMagic1) {
        fault = FaultAt(consumed, "bytes after the last gzip member");
        break;
      }
      z.inflateReset(&stream);
      memberStart = consumed;
      continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && fed == bytes.size()) {
      fault = FaultAt(bytes.size(), "the gzip data ends early");
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      // A CRC-32 or length that does not match covers the whole member: the damage is
      // somewhere from its start. Broken deflate data shows where it broke.
      const std::string why = stream.msg != nullptr ? stream.msg : "";
      const bool check = why == "incorrect data check" || why == "incorrect length check";
      fault = FaultAt(check ? memberStart : consumed,
                      check ? "a gzip member's " + std::string(why == "incorrect data check" ? "CRC-32" : "length") +
                                  " does not match its data"
                            : "gzip: " + (why.empty() ? std::string("the deflate data is broken") : why));
      break;
    }
  }
  z.inflateEnd(&stream);
  return fault;
}
