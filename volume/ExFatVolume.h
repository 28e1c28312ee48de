#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/ClusterMap.h"
#include "format/ExFatBitmap.h"
#include "format/ExFatBootSector.h"
#include "format/ExFatFileClusters.h"
#include "platform/Vwin32Device.h"
#include "scan/ScanHost.h"
#include "volume/FatScannerCore.h"

constexpr int LOAD_EXFAT_FAT_FAILED = 1;     // the FAT in use could not be read
constexpr int LOAD_EXFAT_BITMAP_FAILED = 9;  // the allocation bitmap could not be read

// Which boot region an open took its fields from.
constexpr uint32_t EXFAT_BOOT_REGION_NONE = 0xFFFFFFFF;

// The scanner of one exFAT volume, in the shape of CFatVolume and CFat32Volume: the
// constructor does the whole scan and leaves its outcome in the same flags and records.
// What differs: the boot region is checksummed (the backup at sector 12 stands in for a
// main region that fails), free and in use come from the allocation bitmap, directories
// hold entry sets, and a file's clusters are a contiguous run unless the FAT holds a chain.
class CExFatVolume : public FatScannerCore {
 public:
  // document may be null: long names are then searched and no progress is shown.
  CExFatVolume(char driveLetter, char progressFlag, HANDLE device, ScanHost* document = nullptr);
  ~CExFatVolume();

  // Reads the FAT and the allocation bitmap in use: 0, LOAD_EXFAT_FAT_FAILED or
  // LOAD_EXFAT_BITMAP_FAILED; both keep what they held on failure.
  [[nodiscard]] int LoadFat();
  // Cluster lookups whose "in use" is the bitmap's, for the condition test.
  ClusterMap Clusters() const;
  ExFatBitmap Bitmap() const { return ExFatBitmap(bitmap, boot.clusterCount); }
  ExFatFileClusters FileClusters() const { return ExFatFileClusters(fat, boot.clusterCount); }
  // 1 when the boot sector now on the drive gives the scanned volume length and serial.
  [[nodiscard]] int IsSameDisk();
  // Reads count sectors through the scanner's read operation: false on failure.
  bool ReadVolumeSectors(uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    return ReadSectors(first, count, buffer);
  }
  // Reads the clusters of runs into out, at most limit bytes: false on a failed read.
  bool ReadRuns(const std::vector<ExFatClusterRun>& runs, uint64_t limit, std::vector<uint8_t>& out);

  ExFatBootSector boot{};
  uint32_t bootRegionUsed = EXFAT_BOOT_REGION_NONE;  // EXFAT_MAIN_BOOT_SECTOR or EXFAT_BACKUP_BOOT_SECTOR
  bool mainBootChecksumMatched = false;
  uint32_t activeFatStart = 0;
  std::vector<uint32_t> fat;       // entry n is the FAT entry of cluster n
  std::vector<uint8_t> bitmap;     // ceil(clusterCount / 8) bytes
  uint32_t bitmapCluster = 0;
  uint64_t bitmapLength = 0;       // as the bitmap's entry gives it
  uint32_t upcaseCluster = 0;
  uint64_t upcaseLength = 0;
  bool upcaseChecksumMatched = false;

 private:
  void Open();
  // The boot region with a matching checksum, main first: false when neither holds.
  bool ReadBootRegion();
  bool ReadRegion(uint32_t first, std::vector<uint8_t>& region);
  bool ReadFat();
  // Finds the bitmap and up-case table among the root's first entries.
  bool FindCriticalEntries();
  bool ReadBitmap();
  void CheckUpcaseTable();
  // Reads count sectors from first in requests a 16-bit count can give.
  bool ReadLong(uint64_t first, uint64_t count, std::span<uint8_t> out);
  void RebuildInUse();
  int RecoverRecord(int index, RecoverTarget& target);

  std::vector<uint32_t> inUse_;  // 0 for a free cluster: the bitmap as a ClusterMap reads it
};
