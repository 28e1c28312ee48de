#include "format/DirectoryEntry.h"

#include "format/LittleEndian.h"
#include "format/VolumeGeometry.h"

namespace {
constexpr uint8_t kNamePad = 0x20;
}  // namespace

uint32_t EntryStartCluster(std::span<const uint8_t> entry, bool fat32) {
  const uint32_t low = le16(entry, DIR_CLUSTER_LOW);
  if (!fat32) return low;
  return ((static_cast<uint32_t>(le16(entry, DIR_CLUSTER_HIGH)) << 16) | low) & FAT32_CLUSTER_MASK;
}

int DotEntryKind(std::span<const uint8_t> entry, int test) {
  if (entry.size() < DIR_NAME_LENGTH || entry[DIR_NAME] != DOT_NAME_BYTE) return DOT_ENTRY_NONE;
  const size_t dots = entry[DIR_NAME + 1] == DOT_NAME_BYTE ? 2 : 1;
  const size_t padEnd = test == DOT_TEST_WHOLE_NAME ? DIR_NAME_LENGTH : dots + 1;
  for (size_t i = dots; i < padEnd; ++i) {
    if (entry[DIR_NAME + i] != kNamePad) return DOT_ENTRY_NONE;
  }
  return dots == 1 ? DOT_ENTRY_SELF : DOT_ENTRY_PARENT;
}
