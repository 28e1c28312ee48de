#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "format/BootSector.h"

// Where a volume's root directory lies.
enum class FatRootPlace : uint8_t {
  kFixedArea,     // FAT12/16: a fixed run of sectors in front of the data area
  kClusterChain,  // FAT32: a cluster chain from the boot sector's root cluster
};

// The platform's lock and read forms (Vwin32Device): the plain form locks with 084Ah and
// reads with AbsRead (0-based drive), the FAT32 form locks with 484Ah and reads with
// ExtAbsRead (1-based drive).
constexpr int FAT_LOCK_FORM_PLAIN = 0;
constexpr int FAT_LOCK_FORM_FAT32 = 1;

// Everything that differs between FAT12, FAT16 and FAT32, as one value chosen when a
// volume is opened and held by its cluster map: one table of operations per width, so
// that no code above asks which width it has. The FAT in memory is a table of 16-bit
// words (FAT12 unpacked, FAT16 as read) or of 32-bit ones (FAT32).
struct FatOperations {
  const char* fileSystemName;  // "FAT12", "FAT16", "FAT32"
  // Entry c of a table in memory, as stored; c lies inside the table.
  uint32_t (*readEntry)(const void* table, uint32_t c);
  // Bit i set when entry first + i is not free, for i below count (at most 64); the
  // entries lie inside the table.
  uint64_t (*inUseBits)(const void* table, uint32_t first, uint32_t count);
  uint8_t entryBits;             // bits an entry takes in the FAT on the volume: 12, 16 or 32
  uint32_t clusterMask;          // bits of a cluster number, and of an entry, that count
  uint32_t startClusterHighMask;  // bits of an entry's high cluster word that count (0: none)
  uint32_t endOfChain;           // a (masked) entry at or above it ends a chain
  FatRootPlace root;
  int lockForm;                  // FAT_LOCK_FORM_*
  // The condition test's run may end on the volume's last cluster (else one short of it).
  bool runMayEndOnLastCluster;
  // A live directory entry whose start cluster lies past the volume is skipped before any
  // other test of it.
  bool liveEntryInsideVolumeFirst;
  // The boot sector's 32-bit total sector count alone counts (else the 16-bit one, or the
  // 32-bit one when that is 0).
  bool totalSectorsIn32BitFieldOnly;

  // c with the bits that do not count cleared.
  uint32_t Cluster(uint32_t c) const { return c & clusterMask; }
  bool EndsChain(uint32_t entry) const { return entry >= endOfChain; }
  // The start cluster a 32-byte directory entry records: its low word, and on FAT32 the
  // high word's low 12 bits above it. 0 for a short span.
  uint32_t StartCluster(std::span<const uint8_t> entry) const;
  uint32_t TotalSectors(const BootSector& boot) const;
  // Bytes of the FAT on the volume that hold the entries of clusters 0 .. clusterLimit - 1.
  uint64_t EntryBytes(uint64_t clusterLimit) const { return (clusterLimit * entryBits + 7) / 8; }
  // Whole entries in bytes of the FAT on the volume.
  uint64_t EntriesIn(uint64_t bytes) const { return bytes * 8 / entryBits; }
};

extern const FatOperations FAT12_OPERATIONS;
extern const FatOperations FAT16_OPERATIONS;
extern const FatOperations FAT32_OPERATIONS;
