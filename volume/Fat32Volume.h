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

// Boot sector fields of a FAT32 volume (the shared BPB fields are named in FatVolume.h).
constexpr size_t BOOT32_SECTORS_PER_FAT = 36;
constexpr size_t BOOT32_EXTENDED_FLAGS = 40;
constexpr size_t BOOT32_ROOT_CLUSTER = 44;
constexpr uint16_t FAT32_NOT_MIRRORED = 0x0080;  // extended flags: only the active copy is current
constexpr uint16_t FAT32_ACTIVE_FAT_MASK = 0x000F;

constexpr int LOAD_FAT32_COPY0_FAILED = 1;
constexpr int LOAD_FAT32_ACTIVE_FAILED = 9;
constexpr uint32_t MAX_SECTORS_PER_READ = 65535;  // one read request counts 16 bits of sectors

// The scanner of one FAT32 volume. Like CFatVolume, the constructor does the whole scan
// and leaves its outcome in the flags and the records.
class CFat32Volume {
 public:
  // document may be null: long names are then searched and no progress is shown.
  CFat32Volume(char driveLetter, char progressFlag, HANDLE device, ScanHost* document = nullptr);
  ~CFat32Volume();
  CFat32Volume(const CFat32Volume&) = delete;
  CFat32Volume& operator=(const CFat32Volume&) = delete;

  // Reads the FAT copy in use: 0, LOAD_FAT32_COPY0_FAILED (mirrored copies) or
  // LOAD_FAT32_ACTIVE_FAILED (the active copy); fat keeps what it held on failure.
  int LoadFat();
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
  int32_t fatMirrored = 0;
  uint16_t bytesPerSector = 0;
  uint32_t sectorsPerFat = 0;  // the whole 32-bit field: large FATs are read in parts
  uint16_t sectorsPerCluster = 0;
  uint16_t fatCount = 0;
  uint32_t reservedSectors = 0;
  uint32_t firstDataSector = 0;
  uint32_t bytesPerCluster = 0;
  int32_t recordCount = 0;
  DeletedEntry workRecord{};
  DeletedEntry templateRecord{};
  std::unique_ptr<CDeletedEntryArray> entries;
  char driveLetter;
  char showProgress;
  int32_t driveNumber;
  int32_t driveIndex;
  int32_t isFat32 = 0;
  std::unique_ptr<ScanProgress> progressDialog;
  HANDLE device;
  std::vector<uint32_t> fatBuffer;  // the loaded FAT copy, as little-endian words
  std::span<const uint32_t> fat;    // entry n is the FAT entry of cluster n (low 28 bits count)
  uint32_t activeFatStart = 0;
  uint32_t fatStart = 0;
  uint32_t totalSectors = 0;
  uint32_t clusterLimit = 0;
  uint32_t fatBytes = 0;
  uint16_t activeFat = 0;
  uint32_t rootCluster = 0;
  uint32_t rootDirStart = 0;
  uint32_t dirCount = 0;

 private:
  bool ReadBootSector(std::vector<uint8_t>& boot);
  bool GeometryUsable(uint64_t firstDataSector64, uint64_t clusterLimit64, uint64_t fatBytes64) const;
  bool ReadFatCopy(uint32_t firstSector);
  void ScanVolume();
  void MakeFailureSentinels();
  // A failed open after the lock: the flag set, the lock released, the sentinels made.
  void FailAfterLock(int32_t& flag);
};
