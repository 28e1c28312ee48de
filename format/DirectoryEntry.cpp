#include "format/DirectoryEntry.h"

#include "format/FatOperations.h"

namespace {
constexpr uint8_t kNamePad = 0x20;
}  // namespace

uint32_t EntryStartCluster(std::span<const uint8_t> entry, bool fat32) {
  return (fat32 ? FAT32_OPERATIONS : FAT16_OPERATIONS).StartCluster(entry);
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
