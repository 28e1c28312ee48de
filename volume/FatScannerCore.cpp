#include "volume/FatScannerCore.h"

#include <algorithm>
#include <string>
#include <utility>

#include "format/VolumeGeometry.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoveryWriter.h"
#include "scan/VolumeRecords.h"
#include "platform/SectorAccess.h"

namespace {
constexpr int kFat32Answer = 0;  // GetExtDpb: the 16-bit sectors-per-FAT field is 0
}  // namespace

FatScannerCore::FatScannerCore(const FatOperations& operations, char letter, char progressFlag, HANDLE handle,
                               ScanHost* host, LoadFatOperation loadFat)
    : document(host),
      entries(std::make_unique<CDeletedEntryArray>()),
      driveLetter(letter),
      showProgress(progressFlag),
      driveNumber(letter - 64),
      driveIndex(letter - 65),
      device(handle),
      operations_(&operations),
      loadFat_(loadFat) {}

FatScannerCore::~FatScannerCore() = default;

void FatScannerCore::UseFatTable(const void* table, size_t entryCount) {
  fatTable_ = table;
  fatEntries_ = entryCount;
}

bool FatScannerCore::VolumeIsOurs() const {
  // A FAT32 volume takes the FAT32 lock form; every other one the plain form.
  return (isFat32 == 1) == (operations_->lockForm == FAT_LOCK_FORM_FAT32);
}

bool FatScannerCore::LockIfOurs() {
  uint8_t dpb[DPB_SIZE] = {};
  if (GetExtDpb(driveNumber, device, dpb) == kFat32Answer) isFat32 = 1;
  const bool ours = VolumeIsOurs();
  lockResult = ours ? LockVolume(driveNumber, LOCK_LEVEL_1, LOCK_PERMISSIONS, operations_->lockForm, device) : 0;
  if (lockResult != 0 || !ours) {
    MakeFailureSentinels();
    return false;
  }
  return true;
}

bool FatScannerCore::ReadSectors(uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
  if (operations_->lockForm == FAT_LOCK_FORM_FAT32) return ExtAbsRead(driveNumber, first, count, buffer, device) == 0;
  return AbsRead(driveIndex, first, count, buffer, device) == 0;
}

// The returned reader captures this scanner by pointer and must not outlive it.
SectorReader FatScannerCore::Reader() {
  return [this](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    return ReadSectors(first, count, buffer);
  };
}

bool FatScannerCore::ReadBoot(BootSector& boot) {
  const uint32_t sectorSize = device != nullptr ? device->SectorSize(driveLetter) : 0;
  // The volume's sector size is still unknown, so the buffer takes the device's size when that
  // exceeds BOOT_BUFFER_SIZE: one sector has to fit whole.
  std::vector<uint8_t> sector(std::max<size_t>(BOOT_BUFFER_SIZE, sectorSize), 0);
  if (!ReadSectors(0, 1, sector)) {
    FailAfterLock(bootReadFailed);
    return false;
  }
  boot = ParseBootSector(sector);
  return true;
}

void FatScannerCore::TakeSharedFields(const BootSector& boot) {
  bytesPerSector = boot.bytesPerSector;
  sectorsPerCluster = boot.sectorsPerCluster;
  reservedSectors = boot.reservedSectors;
  fatCount = boot.fatCount;
  fatStart = reservedSectors;
}

bool FatScannerCore::SharedGeometryUsable(uint32_t sectorsPerFatCopy, uint64_t firstDataSector64,
                                          uint64_t clusterLimit64) const {
  // Later buffers are sized from bytesPerSector, so it must equal the size the device really
  // transfers.
  if (!IsUsableSectorSize(bytesPerSector) || device == nullptr ||
      device->SectorSize(driveLetter) != bytesPerSector) {
    return false;
  }
  if (!IsUsableClusterSize(sectorsPerCluster)) return false;
  // No FAT copy means nothing to load.
  if (reservedSectors == 0 || fatCount == 0 || sectorsPerFatCopy == 0) return false;
  // Compared with the 64-bit value, since the 32-bit firstDataSector may already have been cut to
  // fit.
  if (totalSectors == 0 || totalSectors <= firstDataSector64) return false;
  // Cluster numbers start at 2 and the limit is one past the last, so 3 stands for a volume with a
  // single data cluster.
  return clusterLimit64 >= 3 && clusterLimit64 <= MAX_CLUSTER_LIMIT;
}

bool FatScannerCore::AreaPresent(uint32_t first, uint32_t count) {
  if (count == 0) return true;
  // Added in 64 bits: first 0xFFFFFFFF with count 2 gives 0x100000000, which is refused instead of
  // wrapping to sector 0.
  const uint64_t last = uint64_t{first} + count - 1;
  if (last > UINT32_MAX) return false;
  std::vector<uint8_t> sector(bytesPerSector);
  return ReadSectors(static_cast<uint32_t>(last), 1, sector);
}

bool FatScannerCore::AreasPresent(uint32_t fatFirst, uint32_t fatSectors, uint32_t rootFirst, uint32_t rootSectors) {
  readableSectors = device != nullptr ? device->ReadableSectors(driveLetter) : 0;
  const struct {
    int32_t area;
    uint32_t first;
    uint32_t count;
  } areas[] = {{AREA_MISSING_FAT, fatFirst, fatSectors}, {AREA_MISSING_ROOT_DIRECTORY, rootFirst, rootSectors}};
  for (const auto& area : areas) {
    if (AreaPresent(area.first, area.count)) continue;
    missingArea = area.area;
    missingFirstSector = area.first;
    missingSectors = area.count;
    return false;
  }
  return true;
}

uint32_t FatScannerCore::FatSectorsFor(uint32_t declaredSectors, uint64_t entryBytes) const {
  // Rounds up to whole sectors: 4000 entry bytes at 512 per sector need 8. A declared length of
  // 100 is then cut to 8, while a declared 5 stays 5. bytesPerSector must have been checked as
  // non-zero before.
  const uint64_t needed = (entryBytes + bytesPerSector - 1) / bytesPerSector;
  return static_cast<uint32_t>(std::min<uint64_t>(declaredSectors, needed));
}

void FatScannerCore::FailAfterLock(int32_t& flag) {
  flag = 1;
  UnlockVolume(driveNumber, operations_->lockForm, device);
  MakeFailureSentinels();
}

void FatScannerCore::MakeFailureSentinels() { ::MakeFailureSentinels(templateRecord, *entries, recordCount); }

void FatScannerCore::ScanAndUnlock(const RootDirectory& root) {
  // The sector device serves reads from several threads at once.
  ScanRun run{templateRecord, *entries, recordCount, dirCount, progressDialog, showProgress, notListed, scanTree, true};
  run.readableSectors = device != nullptr ? device->ReadableSectors(driveLetter) : LostDirectoryClusters::kWholeVolume;
  run.lostSearch = &lostSearch;
  ScanIntoRecords(Clusters(), root, Reader(), document, run);
  UnlockVolume(driveNumber, operations_->lockForm, device);
}

// With firstDataSector 100 and 8 sectors per cluster, sector 117 gives 17 / 8 + 2 = 4. A sector
// before firstDataSector would wrap, as the subtraction is unsigned.
uint32_t FatScannerCore::ClusterOfSector(uint32_t sector) const {
  return (sector - firstDataSector) / sectorsPerCluster + 2;
}

VolumeGeometry FatScannerCore::Geometry() const {
  return VolumeGeometry{bytesPerSector, sectorsPerCluster, bytesPerCluster, firstDataSector, totalSectors,
                        clusterLimit};
}

ClusterMap FatScannerCore::Clusters() const { return ClusterMap(Geometry(), *operations_, fatTable_, fatEntries_); }

int FatScannerCore::LoadFat() { return loadFat_(*this); }

int FatScannerCore::RecoverFile(int index) {
  RecoverTarget target;
  return RecoverFile(index, target);
}

int FatScannerCore::RecoverFile(int index, RecoverTarget& target) {
  target.written.clear();
  // An index outside the array names no record: nothing is touched.
  if (!entries || index < 0 || index >= entries->GetSize()) return RECOVER_SPACE_IN_USE;
  if (ownFormat_.recoverFile) return ownFormat_.recoverFile(index, target);
  workRecord = (*entries)[index];
  if (!recoverySession_) recoverySession_ = std::make_unique<RecoverySession>();
  const ClusterMap clusters = Clusters();
  RecoveryWriter writer(clusters, Reader(), document != nullptr ? document->DestinationPath() : std::string(),
                        recoverySession_.get());
  return writer.Recover(workRecord, target);
}

// This also drops a directory set by UseDestinationDirectory, which must be handed over again for
// the next command.
void FatScannerCore::EndRecoverCommand() { recoverySession_.reset(); }

RecoverySession& FatScannerCore::Session() {
  if (!recoverySession_) recoverySession_ = std::make_unique<RecoverySession>();
  return *recoverySession_;
}

int FatScannerCore::IsSameDisk() {
  if (ownFormat_.isSameDisk) return ownFormat_.isSameDisk();
  const uint32_t sectorSize = device != nullptr ? device->SectorSize(driveLetter) : 0;
  std::vector<uint8_t> sector(std::max<size_t>(BOOT_BUFFER_SIZE, sectorSize), 0);
  if (!ReadSectors(0, 1, sector)) return 0;
  const BootSector boot = ParseBootSector(sector);
  // FAT32 keeps its count in the 32-bit field alone.
  return operations_->TotalSectors(boot) == totalSectors ? 1 : 0;
}

bool FatScannerCore::Opened() const {
  return VolumeIsOurs() && lockResult == 0 && bootReadFailed == 0 && fatFailed == 0;
}

const char* FatScannerCore::FileSystemName() const {
  if (!Opened()) return "";
  if (ownFormat_.name != nullptr) return ownFormat_.name;
  return operations_->fileSystemName;
}
