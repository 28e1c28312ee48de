#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/Vwin32Device.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/ScanHost.h"
#include "volume/ClusterMap.h"

// Boot sector fields of a FAT12/16 volume.
constexpr size_t BOOT_BYTES_PER_SECTOR = 11;
constexpr size_t BOOT_SECTORS_PER_CLUSTER = 13;
constexpr size_t BOOT_RESERVED_SECTORS = 14;
constexpr size_t BOOT_FAT_COUNT = 16;
constexpr size_t BOOT_ROOT_ENTRIES = 17;
constexpr size_t BOOT_TOTAL_SECTORS_16 = 19;
constexpr size_t BOOT_SECTORS_PER_FAT_16 = 22;
constexpr size_t BOOT_TOTAL_SECTORS_32 = 32;
constexpr size_t BOOT_FILE_SYSTEM_TYPE = 54;
constexpr size_t BOOT_BUFFER_SIZE = 2048;  // at least; a larger sector gets a buffer of its size

constexpr char SCAN_WITH_PROGRESS = 'y';
constexpr int LOAD_FAT_OK = 0;
constexpr int LOAD_FAT_FAILED = 1;

// The scanner of one FAT12 or FAT16 volume. The constructor does the whole scan; its
// outcome is read afterwards from the flags (bootReadFailed, fatFailed, lockResult,
// isFat32) and the records in entries.
class CFatVolume {
 public:
  // document may be null: long names are then searched and no progress is shown.
  CFatVolume(char driveLetter, char progressFlag, HANDLE device, ScanHost* document = nullptr);
  ~CFatVolume();
  CFatVolume(const CFatVolume&) = delete;
  CFatVolume& operator=(const CFatVolume&) = delete;

  // Reads the first FAT copy: LOAD_FAT_OK, or LOAD_FAT_FAILED (fat keeps what it held).
  int LoadFat();
  // Unpacks the 12-bit entries of fatBuffer into fat12Table.
  void ExpandFat12();
  // (sector - firstDataSector) / sectorsPerCluster + 2.
  uint32_t ClusterOfSector(uint32_t sector) const;
  // The cluster lookups over the FAT as last loaded.
  ClusterMap Clusters() const;
  VolumeGeometry Geometry() const;

  // Copies the deleted file of record index into the document's destination directory:
  // a RECOVER_* code plus RECOVER_DEFAULT_NAME / RECOVER_DEFAULT_EXT flags.
  int RecoverFile(int index);
  // 1 when the boot sector now on the drive gives the scanned total sector count, else 0.
  int IsSameDisk();

  ScanHost* document;
  int32_t bootReadFailed = 0;
  int32_t fatFailed = 0;
  int32_t lockResult = 0;
  uint16_t bytesPerSector = 0;
  uint16_t sectorsPerFat = 0;
  uint16_t sectorsPerCluster = 0;
  uint16_t rootDirSectors = 0;
  uint16_t fatCount = 0;
  uint32_t reservedSectors = 0;
  uint32_t rootDirStart = 0;
  uint32_t firstDataSector = 0;
  uint32_t rootEntryCount = 0;
  uint32_t bytesPerCluster = 0;
  int32_t recordCount = 0;
  DeletedEntry workRecord{};
  DeletedEntry templateRecord{};
  std::unique_ptr<CDeletedEntryArray> entries;
  char driveLetter;
  char showProgress;
  int32_t driveNumber;
  int32_t driveIndex;
  int32_t isFat12 = 0;
  int32_t isFat16 = 0;
  int32_t isFat32 = 0;
  std::unique_ptr<ScanProgress> progressDialog;
  HANDLE device;
  std::span<const uint16_t> fat;     // entry n is the FAT entry of cluster n
  std::vector<uint16_t> fatBuffer;   // the first FAT copy as read, as little-endian words
  uint32_t fatStart = 0;
  uint32_t totalSectors = 0;
  uint32_t clusterLimit = 0;
  std::vector<uint16_t> fat12Table;  // FAT12: the unpacked entries
  uint32_t fatBytes = 0;
  uint16_t eocThreshold = 0;
  uint32_t dirCount = 0;

 private:
  bool ReadBootSector(std::vector<uint8_t>& boot);
  bool GeometryUsable(uint64_t clusterLimit64) const;
  bool FatHoldsEveryCluster() const;
  bool RemovableFat12Test();
  void ScanVolume();
  void MakeFailureSentinels();
  // A failed open after the lock: the flag set, the lock released, the sentinels made.
  void FailAfterLock(int32_t& flag);
  std::span<uint8_t> FatBytes();
};
