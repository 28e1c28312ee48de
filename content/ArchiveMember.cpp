#include "content/ArchiveMember.h"

#include <algorithm>
#include <array>
#include <limits>

#include "content/ContentLibraries.h"

namespace {
constexpr int kRawDeflateWindowBits = -15;
constexpr size_t kOutputBytes = 64 << 10;
// zlib counts in uInt: input is handed over in pieces of at most this much.
constexpr size_t kLargestPiece = std::numeric_limits<uInt>::max() >> 1;

uLong Crc(const ContentLibraries& z, uLong crc, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t piece = std::min(bytes.size(), kLargestPiece);
    crc = z.crc32(crc, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return crc;
}
}  // namespace

WalkResult CheckStoredMember(std::span<const uint8_t> data, uint64_t dataOffset, uint32_t crc, uint64_t size) {
  const ContentLibraries& z = ContentLibraries::Get();
  if (data.size() != size) return FaultAt(dataOffset, "a stored member's size differs from its directory entry");
  if (!z.HasZlib()) return std::nullopt;
  if (Crc(z, z.crc32(0L, Z_NULL, 0), data) != crc) return FaultAt(dataOffset, "a member's CRC-32 does not match its data");
  return std::nullopt;
}

WalkResult CheckDeflatedMember(std::span<const uint8_t> data, uint64_t dataOffset, uint32_t crc, uint64_t size) {
  const ContentLibraries& z = ContentLibraries::Get();
  if (!z.HasZlib()) return std::nullopt;
  z_stream stream{};
  if (InflateInit2(z, &stream, kRawDeflateWindowBits) != Z_OK) return FaultAt(dataOffset, "zlib could not start");
  std::array<uint8_t, kOutputBytes> out{};
  uLong sum = z.crc32(0L, Z_NULL, 0);
  uint64_t produced = 0;
  size_t fed = 0;
  int status = Z_OK;
  WalkResult fault;
  while (status == Z_OK) {
    if (stream.avail_in == 0 && fed < data.size()) {
      const size_t piece = std::min(data.size() - fed, kLargestPiece);
      stream.next_in = const_cast<Bytef*>(data.data() + fed);
      stream.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = z.inflate(&stream, Z_NO_FLUSH);
    const size_t got = out.size() - stream.avail_out;
    produced += got;
    sum = Crc(z, sum, std::span<const uint8_t>(out.data(), got));
    // More than the directory promises: the stream is not this member's.
    if (produced > size) {
      fault = FaultAt(dataOffset + (fed - stream.avail_in), "a member inflates to more than its recorded size");
      break;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && fed == data.size()) {
      fault = FaultAt(dataOffset + data.size(), "a member's deflate stream ends early");
      break;
    }
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  const uint64_t consumed = fed - stream.avail_in;
  z.inflateEnd(&stream);
  if (fault) return fault;
  if (status != Z_STREAM_END) return FaultAt(dataOffset + consumed, "a member's deflate data is broken");
  if (produced != size) return FaultAt(dataOffset, "a member inflates to another size than recorded");
  if (sum != crc) return FaultAt(dataOffset, "a member's CRC-32 does not match its data");
  return std::nullopt;
}
