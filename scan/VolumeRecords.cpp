#include "scan/VolumeRecords.h"

#include <cstring>
#include <new>

namespace {
constexpr const char* kDriveRecordName = "drive";
constexpr const char* kFailureRecordName = "last Dummy";
constexpr const char* kEndOfListName = "scan2 d";
constexpr char kScanWithProgress = 'y';

// Memory running out while records are added ends the scan the way the window toolkit's
// own arrays end it: with an exception that the drive command catches.
void Insert(CDeletedEntryArray& entries, int32_t index, const DeletedEntry& record) {
  if (!entries.InsertAt(index, record)) throw std::bad_alloc();
}
}  // namespace

void MakeFailureSentinels(DeletedEntry& templateRecord, CDeletedEntryArray& entries, int32_t& recordCount) {
  templateRecord = DeletedEntry{};
  templateRecord.startSector = TEMPLATE_START_SECTOR;
  templateRecord.fileSize = TEMPLATE_FILE_SIZE;
  std::memcpy(templateRecord.sizeText, TEMPLATE_SIZE_TEXT, std::strlen(TEMPLATE_SIZE_TEXT) + 1);
  DeletedEntry drive = templateRecord;
  SetEntryName(drive, kDriveRecordName);
  DeletedEntry dummy = templateRecord;
  SetEntryName(dummy, kFailureRecordName);
  Insert(entries, 0, drive);
  Insert(entries, 1, dummy);
  recordCount = 0;
}

void ScanIntoRecords(const ClusterMap& clusters, const RootDirectory& root, const SectorReader& read,
                     ScanHost* host, const ScanRun& run) {
  run.templateRecord = MakeTemplateRecord();
  DeletedEntry drive = run.templateRecord;
  SetEntryName(drive, kDriveRecordName);
  drive.depth = 0;
  Insert(run.entries, 0, drive);
  run.recordCount = 0;

  ScanOptions options;
  options.findLongNames = host == nullptr || host->FindLongNames();
  options.searchLostClusters = host != nullptr && host->SearchLostClusters();
  options.showProgress = run.showProgress == kScanWithProgress;
  options.concurrentReads = run.concurrentReads;
  options.readableSectors = run.readableSectors;
  options.threads = host != nullptr ? host->Threads() : 1;
  options.host = host;
  DirectoryScan scan(clusters, root, read, options, run.templateRecord);
  auto tree = std::make_unique<ScanTree>(scan.Run(drive, run.dirCount, run.progressDialog));
  run.recordCount = tree->RecordCount();
  run.notListed = scan.NotListed();
  if (run.lostSearch != nullptr) *run.lostSearch = scan.LostSearch();
  if (host != nullptr && host->RecordsForOutputOnly()) {
    run.scanTree = std::move(tree);
  } else {
    tree->LayOut(run.entries);
    run.scanTree.reset();
  }

  if (run.showProgress == kScanWithProgress && run.dirCount > 1) run.progressDialog.reset();

  DeletedEntry endOfList = run.templateRecord;
  SetEntryName(endOfList, kEndOfListName);
  endOfList.depth = DEPTH_END_OF_LIST;
  Insert(run.entries, run.entries.GetSize(), endOfList);
  ++run.recordCount;
}
