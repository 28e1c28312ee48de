#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/Vwin32Device.h"
#include "scan/ScanHost.h"

class CDeletedEntryArray;
class CFatVolume;
class CFat32Volume;
class CExFatVolume;
class FatScannerCore;

// The drive commands: 1129 is A:, 1154 is Z:.
constexpr uint32_t ID_DRIVE_A = 1129;
constexpr uint32_t ID_DRIVE_Z = 1154;
constexpr int32_t FILE_SYSTEM_FAT16 = 16;  // fatScanner is current
constexpr int32_t FILE_SYSTEM_FAT32 = 32;  // fat32Scanner is current
constexpr int32_t FILE_SYSTEM_EXFAT = 64;  // exFatScanner is current
constexpr size_t DESTINATION_PATH_SIZE = 400;  // 399 characters and the terminating NUL

enum class MessageIcon { kWarning, kInformation };

// What the document shows the user; the window code implements it, tests record it.
class DocumentUser {
 public:
  virtual ~DocumentUser() = default;
  // A modal message box with an OK button and the caption "Salvexa Vantro".
  virtual void MessageBox(const std::string& text, MessageIcon icon) = 0;
  virtual void TitleChanged(const std::string& title) = 0;
  // Asks the main window to close (the application ends).
  virtual void CloseApplication() = 0;
};

// The tree view as the document reaches it.
class DocumentTreeView {
 public:
  virtual ~DocumentTreeView() = default;
  virtual void RebuildTree() = 0;
  // Forgets that a directory item was selected.
  virtual void ClearDirectoryShown() = 0;
};

// The list view as the document and the recover command reach it.
class DocumentListView {
 public:
  virtual ~DocumentListView() = default;
  virtual void ClearList() = 0;
  virtual void ShowDirectory(int32_t index) = 0;
  // The record index of the list's first row, or -1 when the list is empty.
  virtual int32_t FirstRowRecord() const = 0;
};

// The splash picture shown while the document starts.
class SplashScreen {
 public:
  virtual ~SplashScreen() = default;
  virtual void Show() = 0;
  virtual void Close() = 0;
};

// Everything the document takes from its surroundings. Defaults serve the CLI: no splash,
// the system's version answer and clock.
struct DocumentSetup {
  DocumentUser* user = nullptr;
  SplashScreen* splash = nullptr;                 // null: no splash and no wait
  std::function<uint32_t()> platformId;          // empty: GetVersionExA's answer
  std::function<std::time_t()> clock;            // empty: time()
  std::function<void()> pause;                   // between clock readings; empty: a short sleep
  std::function<std::unique_ptr<ScanProgress>()> progressFactory;  // empty: no progress display
};

// The one document: owns the device handle and the current scanner, runs the drive
// command and reports its failures.
class CDezUzerDoc : public ScanHost {
 public:
  explicit CDezUzerDoc(DocumentSetup setup = {});
  ~CDezUzerDoc() override;
  CDezUzerDoc(const CDezUzerDoc&) = delete;
  CDezUzerDoc& operator=(const CDezUzerDoc&) = delete;

  // Scans the drive of a command 1129 (A:) to 1154 (Z:) from scratch.
  void OnDriveCommand(uint32_t id);
  // Titles the document: the window code shows it.
  void SetTitle(const std::string& text);
  // Shows a message to the user (nothing when no user is attached).
  void ShowMessage(const std::string& text, MessageIcon icon) const;

  // The scanner that fileSystemType names, or null before the first scan.
  const FatScannerCore* CurrentScanner() const;
  FatScannerCore* CurrentScanner();
  // The current scanner's records, or null before the first scan.
  const CDeletedEntryArray* CurrentEntries() const;
  CDeletedEntryArray* CurrentEntries();
  // The current scanner's recordCount: records after the drive record, the sentinels not
  // counted; 0 before the first scan.
  int32_t CurrentRecordCount() const;
  // "FAT12", "FAT16" or "FAT32" for a volume the last drive command opened, else "".
  std::string CurrentFileSystem() const;
  // True when the last drive command opened its volume and scanned it.
  bool CurrentScanOpened() const;
  // Why the last drive command could not scan its drive, for the views ("it is mounted
  // at /media/stick", "the FAT could not be read"); "" when it scanned.
  std::string ScanFailure() const;

  bool FindLongNames() const override { return findLongNames != 0; }
  bool SearchLostClusters() const override { return searchLostClusters != 0; }
  bool RecordsForOutputOnly() const override { return recordsForOutputOnly != 0; }
  unsigned Threads() const override { return threads; }
  bool StopRequested() override { return stopRequested && stopRequested(); }
  std::unique_ptr<ScanProgress> CreateScanProgress() override;
  std::string DestinationPath() const override { return destinationPath; }

  int32_t exceptionOccurred = 0;
  int32_t findLongNames = 1;
  int32_t searchLostClusters = 0;
  // Set by a caller that only writes the records out: the scanner keeps its scan tree
  // (FatScannerCore::scanTree) instead of laying out the record array.
  int32_t recordsForOutputOnly = 0;
  // Threads a scan may take, its own included (DefaultThreadCount unless the front end
  // chose a number); 1: everything on the calling thread.
  unsigned threads;
  // Asked before each directory a scan walks: true stops the scan (empty: never).
  std::function<bool()> stopRequested;
  int32_t platformOk = 1;
  DeviceHandle device;
  char driveLetter = 'C';
  std::unique_ptr<CFatVolume> fatScanner;
  std::unique_ptr<CFat32Volume> fat32Scanner;
  std::unique_ptr<CExFatVolume> exFatScanner;
  int32_t fileSystemType = FILE_SYSTEM_FAT16;
  DocumentTreeView* treeView = nullptr;
  DocumentListView* listView = nullptr;
  int32_t noScannerYet = 1;
  char destinationPath[DESTINATION_PATH_SIZE] = {};
  int32_t destinationCancelled = 0;

 private:
  void ShowSplash();
  void ReportFatOpen(const CFatVolume& scanner) const;
  void ReportFat32Open(const CFat32Volume& scanner) const;
  void ReportExFatOpen(const CExFatVolume& scanner) const;
  // True when the platform names the drive's file system exFAT.
  bool DriveIsExFat() const;
  bool DriveIsRemovable() const;
  // The refused lock's message, with the mount points of a drive that is mounted.
  std::string DriveBusyMessage() const;
  void ExceptionPath(int fat32Form);
  void ReleaseScan();

  DocumentSetup setup_;
};
