#include "content/XzWalk.h"

#include <array>

#include "content/ContentLibraries.h"

namespace {
constexpr size_t kOutputBytes = 64 << 10;
// What a decoder may take: beyond it the file is not decoded (presets take up to 674 MiB
// to compress but at most 65 MiB to decompress).
constexpr uint64_t kMemoryLimit = uint64_t{256} << 20;

const char* Why(lzma_ret status) {
  switch (status) {
    case LZMA_FORMAT_ERROR: return "not an xz stream";
    case LZMA_OPTIONS_ERROR: return "xz options that are not supported";
    case LZMA_DATA_ERROR: return "xz data is broken or its check does not match";
    case LZMA_BUF_ERROR: return "the xz data ends early";
    case LZMA_MEMLIMIT_ERROR: return "xz data that needs more memory than is allowed";
    default: return "xz decoding failed";
  }
}
}  // namespace

WalkResult WalkXz(std::span<const uint8_t> bytes) {
  const ContentLibraries& x = ContentLibraries::Get();
  if (!x.HasLzma()) return std::nullopt;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (x.lzmaStreamDecoder(&stream, kMemoryLimit, LZMA_CONCATENATED) != LZMA_OK) {
    return FaultAt(0, "liblzma could not start");
  }
  std::array<uint8_t, kOutputBytes> out{};
  stream.next_in = bytes.data();
  stream.avail_in = bytes.size();
  lzma_action action = LZMA_RUN;
  WalkResult fault;
  for (;;) {
    if (stream.avail_in == 0) action = LZMA_FINISH;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret status = x.lzmaCode(&stream, action);
    if (status == LZMA_STREAM_END) break;
    if (status != LZMA_OK) {
      const uint64_t at = status == LZMA_BUF_ERROR ? bytes.size() : stream.total_in;
      fault = FaultAt(at, Why(status));
      break;
    }
  }
  x.lzmaEnd(&stream);
  return fault;
}
