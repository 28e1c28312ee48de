/*
 * Joins an entry's cluster words: on FAT32, high F001h and low 0002h give 00010002h.
 */
#include "format/DirectoryEntry.h"

#include "format/LittleEndian.h"
#include "format/VolumeGeometry.h"

uint32_t EntryStartCluster(std::span<const uint8_t> entry, bool fat32) {
  const uint32_t low = le16(entry, DIR_CLUSTER_LOW);
  if (!fat32) return low;
  return ((static_cast<uint32_t>(le16(entry, DIR_CLUSTER_HIGH)) << 16) | low) & FAT32_CLUSTER_MASK;
}
