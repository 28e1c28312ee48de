#include "volume/FatVolume.h"

#include <bit>
#include <cstring>

#include "platform/DriveInfo.h"

namespace {
constexpr uint32_t kFat12MaxClusterLimit = 4088;  // below it a blank-typed floppy may be FAT12
constexpr uint16_t kFat12Media0Mask = 0xFFF0;
constexpr uint16_t kFat12Media0 = 0x0FF0;
constexpr uint16_t kFat12Entry1 = 0x0FFF;
constexpr uint32_t kVolumeNameSize = 20;
}  // namespace

CFatVolume::CFatVolume(char letter, char progressFlag, HANDLE handle, ScanHost* host)
    : FatScannerCore(FAT16_OPERATIONS, letter, progressFlag, handle, host,
                     [](FatScannerCore& scanner) { return static_cast<CFatVolume&>(scanner).LoadFat(); }) {
  Open();
}

CFatVolume::~CFatVolume() = default;

void CFatVolume::Open() {
  BootSector boot;
  if (!LockIfOurs() || !ReadBoot(boot)) return;
  TakeSharedFields(boot);
  rootEntryCount = boot.rootEntryCount;
  totalSectors = boot.TotalSectors();
  sectorsPerFat = boot.sectorsPerFat16;
  if (boot.TypeTextIs("FAT12")) {
    SetFat12(true);
  } else if (boot.TypeTextIs("FAT16")) {
    isFat16 = 1;
  }

  // Geometry, refused before anything is divided by it or sized from it.
  uint64_t clusterLimit64 = 0;
  if (bytesPerSector != 0 && sectorsPerCluster != 0) {
    fatBytes = uint32_t{bytesPerSector} * sectorsPerFat;
    rootDirSectors = static_cast<uint16_t>((rootEntryCount * 32 + bytesPerSector - 1) / bytesPerSector);
    rootDirStart = reservedSectors + uint32_t{fatCount} * sectorsPerFat;
    firstDataSector = rootDirStart + (rootEntryCount * 32) / bytesPerSector;
    bytesPerCluster = uint32_t{bytesPerSector} * sectorsPerCluster;
    if (totalSectors > firstDataSector) {
      clusterLimit64 = (totalSectors - firstDataSector) / sectorsPerCluster + 2;
      clusterLimit = static_cast<uint32_t>(clusterLimit64);
    }
  }
  if (!SharedGeometryUsable(sectorsPerFat, firstDataSector, clusterLimit64)) {
    FailAfterLock(fatFailed);
    return;
  }
  // Two bytes an entry unless the boot sector says FAT12: a blank type may still turn out
  // to be FAT12, whose entries take less.
  fatSectorsLoaded = FatSectorsFor(sectorsPerFat, Operations().EntryBytes(clusterLimit));
  if (!AreasPresent(fatStart, fatSectorsLoaded, rootDirStart, rootDirSectors)) {
    FailAfterLock(fatFailed);
    return;
  }
  fatBuffer.Allocate(size_t{fatSectorsLoaded} * bytesPerSector / 2);
  if (isFat12 == 1) fat12Table.assign(size_t{fatSectorsLoaded} * bytesPerSector, 0);

  if (isFat12 == 0 && isFat16 == 0) RemovableFat12Test();
  eocThreshold = static_cast<uint16_t>(Operations().endOfChain);

  int loaded = LOAD_FAT_FAILED;
  // A FAT too small for the volume's clusters is refused like an unreadable one.
  if (FatHoldsEveryCluster()) loaded = LoadFat();
  if (isFat12 == 0 && isFat16 == 0) isFat16 = 1;
  if (loaded != LOAD_FAT_OK) {
    FailAfterLock(fatFailed);
    return;
  }

  ScanAndUnlock(RootDirectory{Operations().root == FatRootPlace::kFixedArea, rootDirStart, rootDirSectors, 0});
}

void CFatVolume::SetFat12(bool fat12) {
  isFat12 = fat12 ? 1 : 0;
  ChooseOperations(fat12 ? FAT12_OPERATIONS : FAT16_OPERATIONS);
}

uint64_t CFatVolume::FatEntryCount() const { return Operations().EntriesIn(fatBytes); }

bool CFatVolume::FatHoldsEveryCluster() const { return FatEntryCount() >= clusterLimit; }

bool CFatVolume::RemovableFat12Test() {
  const char rootPath[4] = {driveLetter, ':', '\\', '\0'};
  char volumeName[kVolumeNameSize] = {};
  GetVolumeInformationA(rootPath, volumeName, kVolumeNameSize);
  const bool floppyLetter = driveLetter == 'A' || driveLetter == 'B';
  if (!floppyLetter || GetDriveTypeA(rootPath) != DRIVE_REMOVABLE || clusterLimit >= kFat12MaxClusterLimit ||
      std::strncmp(volumeName, "FAT", 3) != 0) {
    return false;
  }
  SetFat12(true);
  fat12Table.assign(size_t{fatSectorsLoaded} * bytesPerSector, 0);
  const bool loaded = FatHoldsEveryCluster() && LoadFat() == LOAD_FAT_OK;
  if (loaded && fat.size() >= 2 && (fat[0] & kFat12Media0Mask) == kFat12Media0 && fat[1] == kFat12Entry1) {
    return true;
  }
  SetFat12(false);
  fat12Table = {};
  fat = {};
  UseFatTable(nullptr, 0);
  return false;
}

std::span<uint8_t> CFatVolume::FatBytes() {
  return {reinterpret_cast<uint8_t*>(fatBuffer.data()), fatBuffer.size() * sizeof(uint16_t)};
}

int CFatVolume::LoadFat() {
  FatLoaded();
  if (!ReadSectors(fatStart, static_cast<uint16_t>(fatSectorsLoaded), FatBytes())) return LOAD_FAT_FAILED;
  // FAT12's packed entries are unpacked into 16-bit ones; FAT16's are used as read.
  if (Operations().entryBits == 12) {
    ExpandFat12();
    fat = fat12Table;
  } else {
    if constexpr (std::endian::native == std::endian::big) {
      for (uint16_t& word : fatBuffer) word = static_cast<uint16_t>((word >> 8) | (word << 8));
    }
    fat = fatBuffer;
  }
  UseFatTable(fat.data(), fat.size());
  return LOAD_FAT_OK;
}

void CFatVolume::ExpandFat12() {
  const std::span<const uint8_t> bytes = FatBytes();
  std::fill(fat12Table.begin(), fat12Table.end(), uint16_t{0});
  // Rounding down keeps bytes[at + 1] in range: with 4608 bytes the last entry, 3071, reads bytes
  // 4606 and 4607.
  const size_t count = std::min<size_t>(bytes.size() * 8 / 12, fat12Table.size());
  // Entry n starts at byte n * 3 / 2: the low 12 bits of the word there for even n, the
  // high 12 bits for odd n.
  for (size_t n = 0; n < count; ++n) {
    // Bytes 23 61 45 give 0x6123 & 0x0FFF = 0x123 for entry 0, and 0x4561 >> 4 = 0x456 for entry
    // 1.
    const size_t at = n * 3 / 2;
    const auto word = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    fat12Table[n] = static_cast<uint16_t>(n % 2 == 0 ? word & 0x0FFF : word >> 4);
  }
}

ClusterMap CFatVolume::Clusters() const { return FatScannerCore::Clusters(); }
