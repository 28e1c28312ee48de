// Fuzz target: the input is the start of a disk image. Its partition table is read with
// 512- and 4096-byte sectors; every FAT volume reported must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/PartitionTable.h"

namespace {

constexpr uint32_t kSectorSizes[] = {512, 4096};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "partition_fuzzer: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> image(data, data == nullptr ? 0 : size);
  for (const uint32_t sectorSize : kSectorSizes) {
    const PartitionLayout layout = ReadPartitionTable(image, sectorSize);
    if (layout.scheme == PartitionScheme::kNone && !layout.fatVolumes.empty()) Fail("volumes without a scheme");
    if (layout.scheme == PartitionScheme::kBareVolume && layout.fatVolumes.size() != 1) Fail("bare volume not one");
    for (const PartitionExtent& extent : layout.fatVolumes) {
      if (extent.offset > image.size() || extent.length > image.size() - extent.offset) {
        Fail("a partition lies outside the image");
      }
    }
  }
  return 0;
}
