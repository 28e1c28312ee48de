#include "volume/ExFatVolume.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "format/ExFatEntrySet.h"
#include "format/LittleEndian.h"
#include "platform/SectorAccess.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoveryWriter.h"
#include "scan/VolumeRecords.h"
#include "volume/ExFatDirectoryScan.h"
#include "volume/ExFatFileRecovery.h"

namespace {
constexpr const char* kExFatName = "exFAT";
constexpr uint32_t kFatEntryBytes = 4;
constexpr uint32_t kMaxUpcaseBytes = 128 * 1024;  // 65536 UTF-16 units: all of them
constexpr uint32_t kInUseMark = 0x0FFFFFFF;
constexpr uint64_t kMaxSectorsPerRead = 65535;  // one read request counts 16 bits of sectors
constexpr int kFat32LockForm = 1;

// The checksum of the up-case table: the boot checksum's rotation over all its bytes.
uint32_t TableChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (const uint8_t byte : bytes) sum = ((sum & 1) != 0 ? 0x80000000u : 0u) + (sum >> 1) + byte;
  return sum;
}
}  // namespace

CExFatVolume::CExFatVolume(char letter, char progressFlag, HANDLE handle, ScanHost* host)
    : FatScannerCore(FAT32_OPERATIONS, letter, progressFlag, handle, host,
                     [](FatScannerCore& scanner) { return static_cast<CExFatVolume&>(scanner).LoadFat(); }) {
  UseOwnFormat(OwnFormat{[this](int index, RecoverTarget& target) { return RecoverRecord(index, target); }, [this] { return IsSameDisk(); },
                         kExFatName});
  Open();
}

CExFatVolume::~CExFatVolume() = default;

void CExFatVolume::Open() {
  if (!LockIfOurs()) return;
  if (!ReadBootRegion()) return;
  bytesPerSector = static_cast<uint16_t>(boot.BytesPerSector());
  sectorsPerCluster = static_cast<uint16_t>(boot.SectorsPerCluster());
  fatCount = boot.fatCount;
  reservedSectors = boot.fatOffset;
  fatStart = boot.fatOffset;
  firstDataSector = boot.clusterHeapOffset;
  bytesPerCluster = uint32_t{bytesPerSector} * sectorsPerCluster;
  clusterLimit = boot.clusterCount + 2;
  activeFatStart = boot.fatOffset + boot.ActiveFat() * boot.fatLength;
  rootDirStart = (boot.rootCluster - 2) * sectorsPerCluster + firstDataSector;
  // Sector numbers are 32 bits wide in every read: a heap that ends past them cannot be
  // read and is refused like a FAT that cannot be.
  const uint64_t heapEnd = boot.clusterHeapOffset + uint64_t{boot.clusterCount} * sectorsPerCluster;
  totalSectors = static_cast<uint32_t>(std::min<uint64_t>(heapEnd, std::numeric_limits<uint32_t>::max()));
  if (heapEnd > std::numeric_limits<uint32_t>::max() || device->SectorSize(driveLetter) != bytesPerSector ||
      !AreaPresent(activeFatStart, boot.fatLength)) {
    FailAfterLock(fatFailed);
    return;
  }
  if (!ReadFat() || !FindCriticalEntries() || !ReadBitmap()) {
    FailAfterLock(fatFailed);
    return;
  }
  CheckUpcaseTable();
  RebuildInUse();

  ExFatDirectoryScan scan(*this);
  scan.Run();
  UnlockVolume(driveNumber, kFat32LockForm, device);
}

bool CExFatVolume::ReadRegion(uint32_t first, std::vector<uint8_t>& region) {
  region.assign(size_t{bytesPerSector} * EXFAT_BOOT_REGION_SECTORS, 0);
  return ReadSectors(first, EXFAT_BOOT_REGION_SECTORS, region);
}

bool CExFatVolume::ReadBootRegion() {
  const uint32_t sectorSize = device != nullptr ? device->SectorSize(driveLetter) : 0;
  std::vector<uint8_t> sector(std::max<size_t>(BOOT_BUFFER_SIZE, sectorSize), 0);
  if (!ReadSectors(0, 1, sector)) {
    FailAfterLock(bootReadFailed);
    return false;
  }
  if (!IsUsableSectorSize(sectorSize)) {
    FailAfterLock(fatFailed);
    return false;
  }
  bytesPerSector = static_cast<uint16_t>(sectorSize);
  // The region whose checksum holds: the main one, else its backup at sector 12.
  std::vector<uint8_t> region;
  for (const uint32_t first : {EXFAT_MAIN_BOOT_SECTOR, EXFAT_BACKUP_BOOT_SECTOR}) {
    if (!ReadRegion(first, region)) continue;
    const ExFatBootSector parsed = ParseExFatBootSector(region);
    if (!LooksLikeExFatBootSector(region) || parsed.BytesPerSector() != sectorSize ||
        !ExFatBootRegionChecksumMatches(region, sectorSize)) {
      continue;
    }
    if (CheckExFatGeometry(parsed, std::numeric_limits<uint64_t>::max()) != EXFAT_GEOMETRY_OK) continue;
    boot = parsed;
    bootRegionUsed = first;
    mainBootChecksumMatched = first == EXFAT_MAIN_BOOT_SECTOR;
    return true;
  }
  FailAfterLock(fatFailed);
  return false;
}

bool CExFatVolume::ReadLong(uint64_t first, uint64_t count, std::span<uint8_t> out) {
  if (out.size() < count * bytesPerSector) return false;
  for (uint64_t done = 0; done < count;) {
    const uint64_t part = std::min<uint64_t>(count - done, kMaxSectorsPerRead);
    if (first + done > std::numeric_limits<uint32_t>::max()) return false;
    if (!ReadSectors(static_cast<uint32_t>(first + done), static_cast<uint16_t>(part),
                     out.subspan(done * bytesPerSector, part * bytesPerSector))) {
      return false;
    }
    done += part;
  }
  return true;
}

bool CExFatVolume::ReadFat() {
  // Only the entries of the heap's clusters are read, however long the FAT is declared.
  const uint64_t entryBytes = (uint64_t{boot.clusterCount} + 2) * kFatEntryBytes;
  const uint64_t sectors = (entryBytes + bytesPerSector - 1) / bytesPerSector;
  std::vector<uint8_t> bytes(sectors * bytesPerSector);
  if (!ReadLong(activeFatStart, sectors, bytes)) return false;
  std::vector<uint32_t> entries(boot.clusterCount + size_t{2});
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = le32(bytes, i * kFatEntryBytes);
  fat = std::move(entries);
  fatSectorsLoaded = static_cast<uint32_t>(sectors);
  fatBytes = static_cast<uint32_t>(std::min<uint64_t>(entryBytes, std::numeric_limits<uint32_t>::max()));
  return true;
}

bool CExFatVolume::ReadRuns(const std::vector<ExFatClusterRun>& runs, uint64_t limit, std::vector<uint8_t>& out) {
  out.clear();
  for (const ExFatClusterRun& run : runs) {
    if (out.size() >= limit) break;
    const uint64_t want = std::min<uint64_t>(uint64_t{run.count} * bytesPerCluster, limit - out.size());
    const uint64_t sectors = (want + bytesPerSector - 1) / bytesPerSector;
    const size_t at = out.size();
    out.resize(at + sectors * bytesPerSector);
    const uint64_t first = firstDataSector + uint64_t{run.first - 2} * sectorsPerCluster;
    if (!ReadLong(first, sectors, std::span<uint8_t>(out).subspan(at))) return false;
  }
  if (out.size() > limit) out.resize(limit);
  return true;
}

bool CExFatVolume::FindCriticalEntries() {
  // The critical entries stand at the root's start: its first cluster is searched.
  const std::vector<ExFatClusterRun> runs{{boot.rootCluster, 1}};
  std::vector<uint8_t> root;
  if (!ReadRuns(runs, bytesPerCluster, root)) return false;
  const uint8_t wantedBitmap = boot.ActiveFat() == 1 ? EXFAT_BITMAP_SECOND : 0;
  bool bitmapFound = false;
  for (size_t at = 0; at + EXFAT_ENTRY_SIZE <= root.size(); at += EXFAT_ENTRY_SIZE) {
    const auto entry = std::span<const uint8_t>(root).subspan(at, EXFAT_ENTRY_SIZE);
    const uint8_t type = le8(entry, EXFAT_ENTRY_TYPE);
    if (type == EXFAT_TYPE_END) break;
    if (type == EXFAT_TYPE_BITMAP && (le8(entry, EXFAT_BITMAP_FLAGS) & EXFAT_BITMAP_SECOND) == wantedBitmap) {
      bitmapCluster = le32(entry, EXFAT_CRITICAL_FIRST_CLUSTER);
      bitmapLength = le64(entry, EXFAT_CRITICAL_DATA_LENGTH);
      bitmapFound = true;
    } else if (type == EXFAT_TYPE_UPCASE) {
      upcaseCluster = le32(entry, EXFAT_CRITICAL_FIRST_CLUSTER);
      upcaseLength = le64(entry, EXFAT_CRITICAL_DATA_LENGTH);
      upcaseChecksumMatched = false;
    }
  }
  return bitmapFound;
}

bool CExFatVolume::ReadBitmap() {
  // A bit a cluster: the bitmap's entry may claim more (the rest of its last cluster, or a
  // crafted length), but only the bits of the heap's clusters are read and held, and a
  // bitmap too short for them is no bitmap of this volume.
  const uint64_t needed = (uint64_t{boot.clusterCount} + 7) / 8;
  if (bitmapLength < needed) return false;
  const ExFatFileClusters clusters = FileClusters();
  if (!clusters.InHeap(bitmapCluster)) return false;
  std::vector<ExFatClusterRun> runs;
  clusters.Runs(bitmapCluster, (needed + bytesPerCluster - 1) / bytesPerCluster, false, runs);
  std::vector<uint8_t> bits;
  if (!ReadRuns(runs, needed, bits) || bits.size() < needed) return false;
  bitmap = std::move(bits);
  return true;
}

void CExFatVolume::CheckUpcaseTable() {
  const ExFatFileClusters clusters = FileClusters();
  if (upcaseLength == 0 || upcaseLength > kMaxUpcaseBytes || !clusters.InHeap(upcaseCluster)) return;
  std::vector<ExFatClusterRun> runs;
  clusters.Runs(upcaseCluster, (upcaseLength + bytesPerCluster - 1) / bytesPerCluster, false, runs);
  std::vector<uint8_t> table;
  if (!ReadRuns(runs, upcaseLength, table) || table.size() != upcaseLength) return;
  // The table's checksum stands in the root entry that names it.
  std::vector<uint8_t> root;
  std::vector<ExFatClusterRun> rootRuns{{boot.rootCluster, 1}};
  if (!ReadRuns(rootRuns, bytesPerCluster, root)) return;
  for (size_t at = 0; at + EXFAT_ENTRY_SIZE <= root.size(); at += EXFAT_ENTRY_SIZE) {
    const auto entry = std::span<const uint8_t>(root).subspan(at, EXFAT_ENTRY_SIZE);
    if (le8(entry, EXFAT_ENTRY_TYPE) == EXFAT_TYPE_END) break;
    if (le8(entry, EXFAT_ENTRY_TYPE) == EXFAT_TYPE_UPCASE) {
      upcaseChecksumMatched = le32(entry, EXFAT_UPCASE_CHECKSUM) == TableChecksum(table);
      return;
    }
  }
}

void CExFatVolume::RebuildInUse() {
  const ExFatBitmap bits = Bitmap();
  inUse_.assign(clusterLimit, kInUseMark);
  for (uint32_t c = EXFAT_FIRST_CLUSTER; c < clusterLimit; ++c) {
    if (!bits.InUse(c)) inUse_[c] = 0;
  }
  UseFatTable(inUse_.data(), inUse_.size());
}

int CExFatVolume::LoadFat() {
  FatLoaded();
  if (!ReadFat()) return LOAD_EXFAT_FAT_FAILED;
  if (!ReadBitmap()) return LOAD_EXFAT_BITMAP_FAILED;
  RebuildInUse();
  return 0;
}

ClusterMap CExFatVolume::Clusters() const { return FatScannerCore::Clusters(); }

int CExFatVolume::IsSameDisk() {
  if (bootRegionUsed == EXFAT_BOOT_REGION_NONE) return 0;
  std::vector<uint8_t> region;
  if (!ReadRegion(bootRegionUsed, region)) return 0;
  const ExFatBootSector now = ParseExFatBootSector(region);
  return now.volumeLength == boot.volumeLength && now.serial == boot.serial &&
                 now.clusterCount == boot.clusterCount
             ? 1
             : 0;
}

int CExFatVolume::RecoverRecord(int index, RecoverTarget& target) {
  workRecord = (*entries)[index];
  ExFatFileRecovery recovery(*this, Session(), document != nullptr ? document->DestinationPath() : std::string());
  return recovery.Recover(workRecord, target);
}
