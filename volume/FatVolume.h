#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/ClusterMap.h"
#include "format/PageAlignedBuffer.h"
#include "platform/Vwin32Device.h"
#include "scan/ScanHost.h"
#include "volume/FatScannerCore.h"

constexpr int LOAD_FAT_OK = 0;
constexpr int LOAD_FAT_FAILED = 1;

// The scanner of one FAT12 or FAT16 volume. The constructor does the whole scan; its
// outcome is read afterwards from the flags (bootReadFailed, fatFailed, lockResult,
// isFat32) and the records in entries. What differs from FAT32: the fixed root directory,
// FAT12 or FAT16 told from the boot sector's type text (or, on a floppy, from the FAT),
// and 12-bit entries unpacked into 16-bit ones.
class CFatVolume : public FatScannerCore {
 public:
  // document may be null: long names are then searched and no progress is shown.
  CFatVolume(char driveLetter, char progressFlag, HANDLE device, ScanHost* document = nullptr);
  ~CFatVolume();

  // Reads the first FAT copy: LOAD_FAT_OK, or LOAD_FAT_FAILED (fat keeps what it held).
  [[nodiscard]] int LoadFat();
  // Unpacks the 12-bit entries of fatBuffer into fat12Table: floor(fatBytes * 8 / 12) of
  // them, the last one from the FAT's trailing two bytes when its length leaves them.
  void ExpandFat12();
  // The cluster lookups over the FAT as last loaded.
  ClusterMap Clusters() const;

  uint16_t sectorsPerFat = 0;
  uint16_t rootDirSectors = 0;
  uint32_t rootEntryCount = 0;
  int32_t isFat12 = 0;
  int32_t isFat16 = 0;
  std::span<const uint16_t> fat;     // entry n is the FAT entry of cluster n
  PageAlignedBuffer<uint16_t> fatBuffer;  // the first FAT copy as read (fatSectorsLoaded of it), as little-endian words
  std::vector<uint16_t> fat12Table;  // FAT12: the unpacked entries
  uint16_t eocThreshold = 0;

 private:
  void Open();
  // Entries the FAT holds at its width: 12-bit entries count floor(bytes * 8 / 12).
  uint64_t FatEntryCount() const;
  bool FatHoldsEveryCluster() const;
  bool RemovableFat12Test();
  // Sets isFat12 and the width's operations with it.
  void SetFat12(bool fat12);
  std::span<uint8_t> FatBytes();
};
