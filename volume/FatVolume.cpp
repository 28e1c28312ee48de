#include "volume/FatVolume.h"

#include <bit>
#include <cstring>
#include <string>

#include "platform/DriveInfo.h"
#include "platform/LittleEndian.h"
#include "scan/DirectoryScan.h"
#include "scan/VolumeRecords.h"
#include "volume/GeometryChecks.h"
#include "volume/SectorAccess.h"

namespace {
constexpr int kFat12Form = 0;
constexpr uint32_t kFat12MaxClusterLimit = 4088;  // below it a blank-typed floppy may be FAT12
constexpr uint16_t kFat12Media0Mask = 0xFFF0;
constexpr uint16_t kFat12Media0 = 0x0FF0;
constexpr uint16_t kFat12Entry1 = 0x0FFF;
constexpr uint32_t kVolumeNameSize = 20;
}  // namespace

CFatVolume::CFatVolume(char letter, char progressFlag, HANDLE handle, ScanHost* host)
    : document(host),
      entries(std::make_unique<CDeletedEntryArray>()),
      driveLetter(letter),
      showProgress(progressFlag),
      driveNumber(letter - 64),
      driveIndex(letter - 65),
      device(handle) {
  uint8_t dpb[DPB_SIZE] = {};
  if (GetExtDpb(driveNumber, device, dpb) == 0) isFat32 = 1;

  lockResult = isFat32 == 0 ? LockVolume(driveNumber, LOCK_LEVEL_1, LOCK_PERMISSIONS, kFat12Form, device) : 0;
  if (lockResult != 0 || isFat32 == 1) {
    MakeFailureSentinels();
    return;
  }

  std::vector<uint8_t> boot;
  if (!ReadBootSector(boot)) {
    FailAfterLock(bootReadFailed);
    return;
  }
  const std::span<const uint8_t> bootBytes(boot);
  bytesPerSector = le16(bootBytes, BOOT_BYTES_PER_SECTOR);
  sectorsPerCluster = le8(bootBytes, BOOT_SECTORS_PER_CLUSTER);
  reservedSectors = le16(bootBytes, BOOT_RESERVED_SECTORS);
  fatCount = le8(bootBytes, BOOT_FAT_COUNT);
  rootEntryCount = le16(bootBytes, BOOT_ROOT_ENTRIES);
  totalSectors = le16(bootBytes, BOOT_TOTAL_SECTORS_16);
  if (totalSectors == 0) totalSectors = le32(bootBytes, BOOT_TOTAL_SECTORS_32);
  sectorsPerFat = le16(bootBytes, BOOT_SECTORS_PER_FAT_16);
  const auto typeText = bootBytes.subspan(BOOT_FILE_SYSTEM_TYPE, 5);
  if (std::memcmp(typeText.data(), "FAT12", 5) == 0) {
    isFat12 = 1;
  } else if (std::memcmp(typeText.data(), "FAT16", 5) == 0) {
    isFat16 = 1;
  }
  boot = {};

  // Geometry, refused before anything is divided by it or sized from it.
  uint64_t clusterLimit64 = 0;
  if (bytesPerSector != 0 && sectorsPerCluster != 0) {
    fatStart = reservedSectors;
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
  if (!GeometryUsable(clusterLimit64)) {
    FailAfterLock(fatFailed);
    return;
  }
  fatBuffer.assign(fatBytes / 2, 0);
  if (isFat12 == 1) fat12Table.assign(fatBytes, 0);

  if (isFat12 == 0 && isFat16 == 0) RemovableFat12Test();
  eocThreshold = isFat12 == 1 ? FAT12_EOC_THRESHOLD : FAT16_EOC_THRESHOLD;

  int loaded = LOAD_FAT_FAILED;
  // A FAT too small for the volume's clusters is refused like an unreadable one.
  if (FatHoldsEveryCluster()) loaded = LoadFat();
  if (isFat12 == 0 && isFat16 == 0) isFat16 = 1;
  if (loaded != LOAD_FAT_OK) {
    FailAfterLock(fatFailed);
    return;
  }

  ScanVolume();
  UnlockVolume(driveNumber, kFat12Form, device);
}

CFatVolume::~CFatVolume() = default;

bool CFatVolume::ReadBootSector(std::vector<uint8_t>& boot) {
  const uint32_t sectorSize = device != nullptr ? device->SectorSize(driveLetter) : 0;
  boot.assign(std::max<size_t>(BOOT_BUFFER_SIZE, sectorSize), 0);
  return AbsRead(driveIndex, 0, 1, boot, device) == 0;
}

bool CFatVolume::GeometryUsable(uint64_t clusterLimit64) const {
  if (!IsUsableSectorSize(bytesPerSector) || device == nullptr ||
      device->SectorSize(driveLetter) != bytesPerSector) {
    return false;
  }
  if (!IsUsableClusterSize(sectorsPerCluster)) return false;
  if (reservedSectors == 0 || fatCount == 0 || sectorsPerFat == 0) return false;
  if (totalSectors <= firstDataSector || clusterLimit64 < 3 || clusterLimit64 > MAX_CLUSTER_LIMIT) return false;
  // The volume must be as long as its boot sector says: its last sector must be there.
  std::vector<uint8_t> last(bytesPerSector);
  return AbsRead(driveIndex, totalSectors - 1, 1, last, device) == 0;
}

bool CFatVolume::FatHoldsEveryCluster() const {
  const uint64_t entries12 = uint64_t{fatBytes} / 3 * 2;
  const uint64_t entries16 = fatBytes / 2;
  return (isFat12 == 1 ? entries12 : entries16) >= clusterLimit;
}

bool CFatVolume::RemovableFat12Test() {
  const char rootPath[4] = {driveLetter, ':', '\\', '\0'};
  char volumeName[kVolumeNameSize] = {};
  GetVolumeInformationA(rootPath, volumeName, kVolumeNameSize);
  const bool floppyLetter = driveLetter == 'A' || driveLetter == 'B';
  if (!floppyLetter || GetDriveTypeA(rootPath) != DRIVE_REMOVABLE || clusterLimit >= kFat12MaxClusterLimit ||
      std::strncmp(volumeName, "FAT", 3) != 0) {
    return false;
  }
  isFat12 = 1;
  fat12Table.assign(fatBytes, 0);
  const bool loaded = FatHoldsEveryCluster() && LoadFat() == LOAD_FAT_OK;
  if (loaded && fat.size() >= 2 && (fat[0] & kFat12Media0Mask) == kFat12Media0 && fat[1] == kFat12Entry1) {
    return true;
  }
  isFat12 = 0;
  fat12Table = {};
  fat = {};
  return false;
}

std::span<uint8_t> CFatVolume::FatBytes() {
  return {reinterpret_cast<uint8_t*>(fatBuffer.data()), fatBuffer.size() * sizeof(uint16_t)};
}

int CFatVolume::LoadFat() {
  if (AbsRead(driveIndex, fatStart, sectorsPerFat, FatBytes(), device) != 0) return LOAD_FAT_FAILED;
  if (isFat12 == 1) {
    ExpandFat12();
    fat = fat12Table;
  } else {
    if constexpr (std::endian::native == std::endian::big) {
      for (uint16_t& word : fatBuffer) word = static_cast<uint16_t>((word >> 8) | (word << 8));
    }
    fat = fatBuffer;
  }
  return LOAD_FAT_OK;
}

void CFatVolume::ExpandFat12() {
  const std::span<const uint8_t> bytes = FatBytes();
  std::fill(fat12Table.begin(), fat12Table.end(), uint16_t{0});
  const size_t groups = std::min(bytes.size() / 3, fat12Table.size() / 2);
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t b0 = bytes[3 * g];
    const uint8_t b1 = bytes[3 * g + 1];
    const uint8_t b2 = bytes[3 * g + 2];
    fat12Table[2 * g] = static_cast<uint16_t>(b0 | ((b1 & 0x0F) << 8));
    fat12Table[2 * g + 1] = static_cast<uint16_t>((b1 >> 4) | (b2 << 4));
  }
}

uint32_t CFatVolume::ClusterOfSector(uint32_t sector) const {
  return (sector - firstDataSector) / sectorsPerCluster + 2;
}

VolumeGeometry CFatVolume::Geometry() const {
  return VolumeGeometry{bytesPerSector, sectorsPerCluster, bytesPerCluster, firstDataSector, totalSectors,
                        clusterLimit};
}

ClusterMap CFatVolume::Clusters() const { return ClusterMap(Geometry(), fat, eocThreshold); }

void CFatVolume::ScanVolume() {
  const RootDirectory root{true, rootDirStart, rootDirSectors, 0};
  const SectorReader read = [this](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    return AbsRead(driveIndex, first, count, buffer, device) == 0;
  };
  ScanIntoRecords(Clusters(), root, read, document,
                  ScanRun{templateRecord, *entries, recordCount, dirCount, progressDialog, showProgress});
}

void CFatVolume::FailAfterLock(int32_t& flag) {
  flag = 1;
  UnlockVolume(driveNumber, kFat12Form, device);
  MakeFailureSentinels();
}

void CFatVolume::MakeFailureSentinels() { ::MakeFailureSentinels(templateRecord, *entries, recordCount); }
