#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "format/BootSector.h"
#include "format/ClusterMap.h"
#include "format/FatOperations.h"
#include "format/SectorReader.h"
#include "platform/Vwin32Device.h"
#include "recovery/RecoverTarget.h"
#include "recovery/RecoverySession.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/DirectoryScan.h"
#include "scan/LostSearchCounts.h"
#include "scan/ScanHost.h"
#include "scan/ScanTree.h"

constexpr char SCAN_WITH_PROGRESS = 'y';

// Which area of the volume a refused open found missing (it sets fatFailed as well).
constexpr int32_t AREA_MISSING_NONE = 0;
constexpr int32_t AREA_MISSING_FAT = 1;             // the FAT copy in use
constexpr int32_t AREA_MISSING_ROOT_DIRECTORY = 2;  // the root directory

// What CFatVolume and CFat32Volume share: the outcome flags, the geometry, the records, the
// steps of an open, and recovery. The scanners are not used through it except by the
// document, which asks the current one for its records and outcome, and by the recover
// command. Nothing in it is virtual: what differs between the widths is the width's
// FatOperations, chosen by the scanner as it opens the volume (the lock's form and the
// read operation with it), and the scanner's own FAT load, handed in as a plain function.
class FatScannerCore {
 public:
  FatScannerCore(const FatScannerCore&) = delete;
  FatScannerCore& operator=(const FatScannerCore&) = delete;

  // (sector - firstDataSector) / sectorsPerCluster + 2.
  uint32_t ClusterOfSector(uint32_t sector) const;
  VolumeGeometry Geometry() const;
  // The cluster lookups over the FAT as last loaded.
  ClusterMap Clusters() const;
  // Reads the FAT again, as the scanner's own LoadFat: 0 on success, else its failure code.
  [[nodiscard]] int LoadFat();
  // Copies the deleted file of record index into the document's destination directory:
  // a RECOVER_* code plus RECOVER_DEFAULT_NAME / RECOVER_DEFAULT_EXT flags.
  [[nodiscard]] int RecoverFile(int index);
  // RecoverFile into the directory and under the name target gives, where it gives them
  // (a caller that made and opened its output directories itself hands them over, so no
  // link put in their place meanwhile is followed); target.written tells the name created.
  [[nodiscard]] int RecoverFile(int index, RecoverTarget& target);
  // 1 when the boot sector now on the drive gives the scanned total sector count, else 0.
  [[nodiscard]] int IsSameDisk();
  // Ends what RecoverFile keeps from one file to the next within a recover command (the
  // destination held open, the free runs, the default-name search); a FAT load ends it too.
  void EndRecoverCommand();
  // What the current recover command keeps, or null outside one.
  const RecoverySession* CurrentRecoverySession() const { return recoverySession_.get(); }
  // The volume's sectors as the scans and the recovery writer read them (the content check
  // of a deleted file in place reads through it too).
  SectorReader Reader();

  // True when the constructor opened the volume and scanned it.
  bool Opened() const;
  // "FAT12", "FAT16" or "FAT32" when Opened(), else "".
  const char* FileSystemName() const;

  ScanHost* document;
  int32_t bootReadFailed = 0;
  int32_t fatFailed = 0;
  int32_t lockResult = 0;
  uint16_t bytesPerSector = 0;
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
  uint32_t fatStart = 0;
  uint32_t totalSectors = 0;
  uint32_t clusterLimit = 0;
  uint32_t fatBytes = 0;
  uint32_t rootDirStart = 0;
  uint32_t dirCount = 0;
  // Sectors of the FAT copy that are loaded: those that hold entries of the volume's
  // clusters. A boot sector may declare a FAT far longer than its clusters need.
  uint32_t fatSectorsLoaded = 0;
  // What the scan saw and did not list, and why.
  NotListedCounts notListed{};
  // What the search for lost directory clusters went through, when it ran.
  LostSearchCounts lostSearch{};
  // A refused open: the area that is not there (AREA_MISSING_*), its first sector and
  // sector count, and the sectors the image or device holds.
  int32_t missingArea = AREA_MISSING_NONE;
  uint32_t missingFirstSector = 0;
  uint32_t missingSectors = 0;
  uint64_t readableSectors = 0;
  // What the scan found, kept instead of laid out when the document wants the records for
  // output only (ScanHost::RecordsForOutputOnly); else null.
  std::unique_ptr<ScanTree> scanTree;

 protected:
  // The scanner's own FAT load, called with the scanner itself.
  using LoadFatOperation = int (*)(FatScannerCore& scanner);

  // operations: the width as far as the scanner knows it before the open (the FAT12/16
  // scanner tells FAT12 from FAT16 later, ChooseOperations). loadFat is called only after
  // the scanner's constructor has begun its open.
  FatScannerCore(const FatOperations& operations, char letter, char progressFlag, HANDLE device, ScanHost* host,
                 LoadFatOperation loadFat);
  ~FatScannerCore();

  const FatOperations& Operations() const { return *operations_; }
  void ChooseOperations(const FatOperations& operations) { operations_ = &operations; }
  // The FAT as last loaded: entryCount entries at table, as Operations() reads them. Every
  // load that changes the table says so.
  void UseFatTable(const void* table, size_t entryCount);

  // Asks the platform whether the volume is FAT32 and, when it is this scanner's kind,
  // takes the lock. False when the open ends here (the failure records are then made).
  bool LockIfOurs();
  // Reads sector 0 into boot. False when it cannot be read (bootReadFailed set, the lock
  // released, the failure records made).
  bool ReadBoot(BootSector& boot);
  // Takes the fields both widths share from the boot sector.
  void TakeSharedFields(const BootSector& boot);
  // The checks both widths make before anything is divided by the geometry or sized from
  // it: the sector size the device reads with, the cluster size, reserved sectors, FAT
  // copies and their length, and the cluster count.
  bool SharedGeometryUsable(uint32_t sectorsPerFatCopy, uint64_t firstDataSector64, uint64_t clusterLimit64) const;
  // True when the sectors first .. first + count - 1 lie inside the volume as it is: the
  // last of them can be read. An image shorter than its boot sector claims is scanned as
  // far as it goes, so only the FAT copy in use and the root directory must be there.
  bool AreaPresent(uint32_t first, uint32_t count);
  // AreaPresent for the FAT copy in use and the root directory; the first one missing is
  // noted in missingArea.
  bool AreasPresent(uint32_t fatFirst, uint32_t fatSectors, uint32_t rootFirst, uint32_t rootSectors);
  // The sectors of a FAT copy of declaredSectors that hold entryBytes, the bytes of the
  // entries of clusters 0 .. clusterLimit - 1.
  uint32_t FatSectorsFor(uint32_t declaredSectors, uint64_t entryBytes) const;
  // Reads count sectors through the width's read operation: false on failure.
  [[nodiscard]] bool ReadSectors(uint32_t first, uint16_t count, std::span<uint8_t> buffer);
  // A failed open after the lock: the flag set, the lock released, the failure records made.
  void FailAfterLock(int32_t& flag);
  // The directory scan into the records, then the lock released.
  void ScanAndUnlock(const RootDirectory& root);
  void MakeFailureSentinels();

  // Every FAT load calls it: what a recover command gathered from the old FAT is gone.
  void FatLoaded() { recoverySession_.reset(); }

  // A scanner of a file system with a layout of its own (exFAT) reads through the FAT32
  // form and hands in its recovery, its same-disk test and its name.
  struct OwnFormat {
    std::function<int(int index, RecoverTarget& target)> recoverFile;
    std::function<int()> isSameDisk;
    const char* name = nullptr;
  };
  void UseOwnFormat(OwnFormat format) { ownFormat_ = std::move(format); }
  // What the current recover command keeps; made when there is none yet.
  RecoverySession& Session();

 private:
  // True when the platform's answer (isFat32) is the width this scanner opens.
  bool VolumeIsOurs() const;

  const FatOperations* operations_;
  LoadFatOperation loadFat_;
  const void* fatTable_ = nullptr;
  size_t fatEntries_ = 0;
  std::unique_ptr<RecoverySession> recoverySession_;
  OwnFormat ownFormat_;
};
