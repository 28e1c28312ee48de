#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/ClusterMap.h"
#include "format/PageAlignedBuffer.h"
#include "platform/Vwin32Device.h"
#include "scan/ScanHost.h"
#include "volume/FatScannerCore.h"

constexpr int LOAD_FAT32_COPY0_FAILED = 1;
constexpr int LOAD_FAT32_ACTIVE_FAILED = 9;

// The scanner of one FAT32 volume. Like CFatVolume, the constructor does the whole scan
// and leaves its outcome in the flags and the records. What differs: the root directory is
// a cluster chain, the FAT may be large (read in parts) and, when it is not mirrored, the
// active copy is the one in use.
class CFat32Volume : public FatScannerCore {
 public:
  // document may be null: long names are then searched and no progress is shown.
  CFat32Volume(char driveLetter, char progressFlag, HANDLE device, ScanHost* document = nullptr);
  ~CFat32Volume();

  // Reads the FAT copy in use: 0, LOAD_FAT32_COPY0_FAILED (mirrored copies) or
  // LOAD_FAT32_ACTIVE_FAILED (the active copy); fat keeps what it held on failure.
  [[nodiscard]] int LoadFat();
  // The cluster lookups over the FAT as last loaded.
  ClusterMap Clusters() const;

  int32_t fatMirrored = 0;
  uint32_t sectorsPerFat = 0;  // the whole 32-bit field: large FATs are read in parts
  PageAlignedBuffer<uint32_t> fatBuffer;  // the FAT copy in use (fatSectorsLoaded of it), as little-endian words
  std::span<const uint32_t> fat;    // entry n is the FAT entry of cluster n (low 28 bits count)
  uint32_t activeFatStart = 0;
  uint16_t activeFat = 0;
  uint32_t rootCluster = 0;

 private:
  void Open();
  bool GeometryUsable(uint64_t firstDataSector64, uint64_t clusterLimit64, uint64_t fatBytes64) const;
  bool ReadFatCopy(uint32_t firstSector);
  uint32_t FatCopyInUse() const { return fatMirrored == 1 ? fatStart : activeFatStart; }
};
