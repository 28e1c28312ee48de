#include "volume/Fat32Volume.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/LittleEndian.h"
#include "scan/DirectoryScan.h"
#include "scan/VolumeRecords.h"
#include "volume/FatVolume.h"
#include "volume/GeometryChecks.h"
#include "volume/SectorAccess.h"

namespace {
constexpr int kFat32Form = 1;
}  // namespace

CFat32Volume::CFat32Volume(char letter, char progressFlag, HANDLE handle, ScanHost* host)
    : document(host),
      entries(std::make_unique<CDeletedEntryArray>()),
      driveLetter(letter),
      showProgress(progressFlag),
      driveNumber(letter - 64),
      driveIndex(letter - 65),
      device(handle) {
  uint8_t dpb[DPB_SIZE] = {};
  if (GetExtDpb(driveNumber, device, dpb) == 0) isFat32 = 1;

  lockResult = isFat32 == 1 ? LockVolume(driveNumber, LOCK_LEVEL_1, LOCK_PERMISSIONS, kFat32Form, device) : 0;
  if (lockResult != 0 || isFat32 == 0) {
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
  totalSectors = le32(bootBytes, BOOT_TOTAL_SECTORS_32);
  sectorsPerFat = le32(bootBytes, BOOT32_SECTORS_PER_FAT);
  const uint16_t extendedFlags = le16(bootBytes, BOOT32_EXTENDED_FLAGS);
  rootCluster = le32(bootBytes, BOOT32_ROOT_CLUSTER);
  fatMirrored = (extendedFlags & FAT32_NOT_MIRRORED) == 0 ? 1 : 0;
  activeFat = static_cast<uint16_t>(extendedFlags & FAT32_ACTIVE_FAT_MASK);
  boot = {};

  // Geometry in 64 bits first: a crafted boot sector must not wrap any of it.
  const uint64_t firstDataSector64 = reservedSectors + uint64_t{fatCount} * sectorsPerFat;
  const uint64_t fatBytes64 = uint64_t{bytesPerSector} * sectorsPerFat;
  uint64_t clusterLimit64 = 0;
  if (sectorsPerCluster != 0 && totalSectors > firstDataSector64) {
    clusterLimit64 = (totalSectors - firstDataSector64) / sectorsPerCluster + 2;
  }
  fatStart = reservedSectors;
  activeFatStart = static_cast<uint32_t>(reservedSectors + uint64_t{activeFat} * sectorsPerFat);
  fatBytes = static_cast<uint32_t>(std::min<uint64_t>(fatBytes64, std::numeric_limits<uint32_t>::max()));
  firstDataSector = static_cast<uint32_t>(std::min<uint64_t>(firstDataSector64, std::numeric_limits<uint32_t>::max()));
  bytesPerCluster = uint32_t{bytesPerSector} * sectorsPerCluster;
  clusterLimit = static_cast<uint32_t>(std::min<uint64_t>(clusterLimit64, std::numeric_limits<uint32_t>::max()));
  rootDirStart = (rootCluster - 2) * sectorsPerCluster + firstDataSector;
  if (!GeometryUsable(firstDataSector64, clusterLimit64, fatBytes64)) {
    FailAfterLock(fatFailed);
    return;
  }
  fatBuffer.assign(fatBytes / 4, 0);

  if (LoadFat() != 0) {
    FailAfterLock(fatFailed);
    return;
  }

  ScanVolume();
  UnlockVolume(driveNumber, kFat32Form, device);
}

CFat32Volume::~CFat32Volume() = default;

bool CFat32Volume::ReadBootSector(std::vector<uint8_t>& boot) {
  const uint32_t sectorSize = device != nullptr ? device->SectorSize(driveLetter) : 0;
  boot.assign(std::max<size_t>(BOOT_BUFFER_SIZE, sectorSize), 0);
  return ExtAbsRead(driveNumber, 0, 1, boot, device) == 0;
}

bool CFat32Volume::GeometryUsable(uint64_t firstDataSector64, uint64_t clusterLimit64, uint64_t fatBytes64) const {
  if (!IsUsableSectorSize(bytesPerSector) || device == nullptr ||
      device->SectorSize(driveLetter) != bytesPerSector) {
    return false;
  }
  if (!IsUsableClusterSize(sectorsPerCluster)) return false;
  // No FAT copy means nothing to load; an active copy past the last one is no copy.
  if (reservedSectors == 0 || fatCount == 0 || sectorsPerFat == 0) return false;
  if (fatMirrored == 0 && activeFat >= fatCount) return false;
  if (totalSectors == 0 || totalSectors <= firstDataSector64) return false;
  if (clusterLimit64 < 3 || clusterLimit64 > MAX_CLUSTER_LIMIT) return false;
  if (fatBytes64 > std::numeric_limits<uint32_t>::max() || fatBytes64 / 4 < clusterLimit64) return false;
  if (rootCluster < 2 || rootCluster > clusterLimit - 1) return false;
  // The volume must be as long as its boot sector says: its last sector must be there.
  std::vector<uint8_t> last(bytesPerSector);
  return ExtAbsRead(driveNumber, totalSectors - 1, 1, last, device) == 0;
}

bool CFat32Volume::ReadFatCopy(uint32_t firstSector) {
  auto bytes = std::span<uint8_t>(reinterpret_cast<uint8_t*>(fatBuffer.data()), fatBuffer.size() * sizeof(uint32_t));
  // A FAT longer than one request can count is read in parts.
  for (uint32_t done = 0; done < sectorsPerFat;) {
    const uint32_t count = std::min(sectorsPerFat - done, MAX_SECTORS_PER_READ);
    const auto part = bytes.subspan(size_t{done} * bytesPerSector, size_t{count} * bytesPerSector);
    if (ExtAbsRead(driveNumber, firstSector + done, static_cast<uint16_t>(count), part, device) != 0) return false;
    done += count;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (uint32_t& word : fatBuffer) word = __builtin_bswap32(word);
  }
  fat = fatBuffer;
  return true;
}

int CFat32Volume::LoadFat() {
  if (fatMirrored == 1) return ReadFatCopy(fatStart) ? 0 : LOAD_FAT32_COPY0_FAILED;
  return ReadFatCopy(activeFatStart) ? 0 : LOAD_FAT32_ACTIVE_FAILED;
}

uint32_t CFat32Volume::ClusterOfSector(uint32_t sector) const {
  return (sector - firstDataSector) / sectorsPerCluster + 2;
}

VolumeGeometry CFat32Volume::Geometry() const {
  return VolumeGeometry{bytesPerSector, sectorsPerCluster, bytesPerCluster, firstDataSector, totalSectors,
                        clusterLimit};
}

ClusterMap CFat32Volume::Clusters() const { return ClusterMap(Geometry(), fat); }

void CFat32Volume::ScanVolume() {
  const RootDirectory root{false, rootDirStart, 0, rootCluster};
  const SectorReader read = [this](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    return ExtAbsRead(driveNumber, first, count, buffer, device) == 0;
  };
  ScanIntoRecords(Clusters(), root, read, document,
                  ScanRun{templateRecord, *entries, recordCount, dirCount, progressDialog, showProgress});
}

void CFat32Volume::FailAfterLock(int32_t& flag) {
  flag = 1;
  UnlockVolume(driveNumber, kFat32Form, device);
  MakeFailureSentinels();
}

void CFat32Volume::MakeFailureSentinels() { ::MakeFailureSentinels(templateRecord, *entries, recordCount); }
