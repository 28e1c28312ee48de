#include "document/DezUzerDoc.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/DriveInfo.h"
#include "platform/DriveMounts.h"
#include "platform/InstalledDriveTable.h"
#include "platform/SectorAccess.h"
#include "platform/TextEscape.h"
#include "platform/ThreadCount.h"
#include "platform/Version.h"
#include "scan/DeletedEntryArray.h"
#include "volume/ExFatVolume.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {
constexpr const char* kVwin32Device = "\\\\.\\vwin32";
constexpr std::time_t kSplashSeconds = 3;
constexpr auto kSplashPause = std::chrono::milliseconds(20);
constexpr uint32_t kDriveCommandBase = 40;
constexpr int kFat12Form = 0;
constexpr int kFat32Form = 1;
constexpr char kProgressFlag = 'y';
constexpr const char* kExFatName = "exFAT";

constexpr const char* kWrongPlatform = "The program only runs under Windows 95/98.";
constexpr const char* kDriveBusy = "Cannot access drive. Close other applications before you continue.";
constexpr const char* kNoDisk = "No valid disk in drive.";
constexpr const char* kCannotWorkWithDisk = "The program cannot work with this disk.\n";
constexpr const char* kBootUnreadable = "Cannot read bootsector.\nCannot work with this drive.";
constexpr const char* kFatUnreadable = "The program cannot work with this drive:\nthe FAT could not be read.";
constexpr const char* kNotFat32AfterAll = "ZMV  Error Code 1";
constexpr const char* kException =
    "An exception occured. The program will be terminated.\nClose all other applications before you start the "
    "program again.";

HANDLE OpenDevice() { return CreateFileA(kVwin32Device, 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr); }

uint32_t SystemPlatformId() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) ? info.dwPlatformId : VER_PLATFORM_WIN32s;
}
}  // namespace

CDezUzerDoc::CDezUzerDoc(DocumentSetup setup)
    : threads(DefaultThreadCount()), setup_(std::move(setup)) {
  const uint32_t platform = setup_.platformId ? setup_.platformId() : SystemPlatformId();
  if (platform != VER_PLATFORM_WIN32_WINDOWS) {
    ShowMessage(kWrongPlatform, MessageIcon::kWarning);
    platformOk = 0;
    return;
  }
  ShowSplash();
}

CDezUzerDoc::~CDezUzerDoc() { ReleaseScan(); }

void CDezUzerDoc::ShowSplash() {
  if (setup_.splash == nullptr) return;
  setup_.splash->Show();
  const auto now = [this] { return setup_.clock ? setup_.clock() : std::time(nullptr); };
  // Whole seconds: the picture stays between two and three seconds.
  const std::time_t start = now();
  while (now() - start < kSplashSeconds) {
    if (setup_.pause) {
      setup_.pause();
    } else {
      std::this_thread::sleep_for(kSplashPause);
    }
  }
  setup_.splash->Close();
}

void CDezUzerDoc::ReleaseScan() {
  if (noScannerYet == 1) return;
  fatScanner.reset();
  fat32Scanner.reset();
  exFatScanner.reset();
  device.Reset();
}

void CDezUzerDoc::OnDriveCommand(uint32_t id) {
  driveLetter = static_cast<char>((id - kDriveCommandBase) & 0xFF);
  if (treeView != nullptr) treeView->ClearDirectoryShown();
  ReleaseScan();

  fileSystemType = FILE_SYSTEM_FAT16;
  noScannerYet = 0;
  device.Reset(OpenDevice());
  try {
    fatScanner = std::make_unique<CFatVolume>(driveLetter, kProgressFlag, device, this);
  } catch (const std::exception&) {
    ExceptionPath(kFat12Form);
    return;
  }
  ReportFatOpen(*fatScanner);

  // The platform answers the FAT32 form for exFAT too (its BIOS parameter block is all
  // zeros); the volume's own name tells the two apart.
  if (fatScanner->isFat32 != 0 && DriveIsExFat()) {
    fatScanner.reset();
    fileSystemType = FILE_SYSTEM_EXFAT;
    device.Reset(OpenDevice());
    try {
      exFatScanner = std::make_unique<CExFatVolume>(driveLetter, kProgressFlag, device, this);
    } catch (const std::exception&) {
      ExceptionPath(kFat32Form);
      return;
    }
    ReportExFatOpen(*exFatScanner);
  } else if (fatScanner->isFat32 != 0) {
    fatScanner.reset();
    fileSystemType = FILE_SYSTEM_FAT32;
    device.Reset(OpenDevice());
    try {
      fat32Scanner = std::make_unique<CFat32Volume>(driveLetter, kProgressFlag, device, this);
    } catch (const std::exception&) {
      ExceptionPath(kFat32Form);
      return;
    }
    ReportFat32Open(*fat32Scanner);
  }

  SetTitle(std::string("Drive ") + driveLetter + " ");
  if (listView != nullptr) {
    listView->ClearList();
    listView->ShowDirectory(0);
  }
  if (treeView != nullptr) treeView->RebuildTree();
}

bool CDezUzerDoc::DriveIsRemovable() const {
  const char rootPath[4] = {driveLetter, ':', '\\', '\0'};
  return GetDriveTypeA(rootPath) == DRIVE_REMOVABLE;
}

std::string CDezUzerDoc::DriveBusyMessage() const {
  std::string text = kDriveBusy;
  const DriveSlot& slot = InstalledDriveTable().Slot(driveLetter);
  if (slot.openError != 0) {
    text += "\n" + EscapeForTerminal(slot.path) +
            " may only be read by its owner and group. Add yourself to the group disk (then log in "
            "again), or start the program with pkexec.";
    if (!slot.accessNote.empty()) text += "\n" + slot.accessNote;
  }
  for (const MountInfoEntry& mount : MountsOfDrive(slot)) {
    text += std::string("\nThe drive is mounted at ") + EscapeForTerminal(mount.mountPoint) + ".";
  }
  return text;
}

void CDezUzerDoc::ReportFatOpen(const CFatVolume& scanner) const {
  if (scanner.lockResult != 0) ShowMessage(DriveBusyMessage(), MessageIcon::kWarning);
  if (DriveIsRemovable()) {
    if (scanner.bootReadFailed != 0) ShowMessage(kNoDisk, MessageIcon::kWarning);
    if (scanner.fatFailed != 0) ShowMessage(kCannotWorkWithDisk, MessageIcon::kWarning);
  } else {
    if (scanner.bootReadFailed != 0) ShowMessage(kBootUnreadable, MessageIcon::kWarning);
    if (scanner.fatFailed != 0) ShowMessage(kFatUnreadable, MessageIcon::kWarning);
  }
}

void CDezUzerDoc::ReportFat32Open(const CFat32Volume& scanner) const {
  if (scanner.isFat32 == 0) ShowMessage(kNotFat32AfterAll, MessageIcon::kWarning);
  if (scanner.lockResult != 0) ShowMessage(DriveBusyMessage(), MessageIcon::kWarning);
  if (scanner.bootReadFailed != 0) {
    ShowMessage(DriveIsRemovable() ? kNoDisk : kBootUnreadable, MessageIcon::kWarning);
  }
  if (scanner.fatFailed != 0) ShowMessage(kFatUnreadable, MessageIcon::kWarning);
}

void CDezUzerDoc::ReportExFatOpen(const CExFatVolume& scanner) const {
  if (scanner.lockResult != 0) ShowMessage(kDriveBusy, MessageIcon::kWarning);
  if (scanner.bootReadFailed != 0) {
    ShowMessage(DriveIsRemovable() ? kNoDisk : kBootUnreadable, MessageIcon::kWarning);
  }
  if (scanner.fatFailed != 0) ShowMessage(kFatUnreadable, MessageIcon::kWarning);
}

bool CDezUzerDoc::DriveIsExFat() const {
  const char rootPath[4] = {driveLetter, ':', '\\', '\0'};
  char name[16] = {};
  return GetVolumeInformationA(rootPath, name, sizeof name) && std::string_view(name) == kExFatName;
}

void CDezUzerDoc::ExceptionPath(int fat32Form) {
  exceptionOccurred = 1;
  // The lock, if the scanner took it, is released in the form it was taken in.
  UnlockVolume(driveLetter - 64, fat32Form, device);
  ShowMessage(kException, MessageIcon::kWarning);
  if (setup_.user != nullptr) setup_.user->CloseApplication();
}

void CDezUzerDoc::SetTitle(const std::string& text) {
  if (setup_.user != nullptr) setup_.user->TitleChanged(text);
}

void CDezUzerDoc::ShowMessage(const std::string& text, MessageIcon icon) const {
  if (setup_.user != nullptr) setup_.user->MessageBox(text, icon);
}

const FatScannerCore* CDezUzerDoc::CurrentScanner() const {
  if (fileSystemType == FILE_SYSTEM_FAT16) return fatScanner.get();
  if (fileSystemType == FILE_SYSTEM_FAT32) return fat32Scanner.get();
  if (fileSystemType == FILE_SYSTEM_EXFAT) return exFatScanner.get();
  return nullptr;
}

FatScannerCore* CDezUzerDoc::CurrentScanner() {
  return const_cast<FatScannerCore*>(std::as_const(*this).CurrentScanner());
}

const CDeletedEntryArray* CDezUzerDoc::CurrentEntries() const {
  const FatScannerCore* scanner = CurrentScanner();
  return scanner != nullptr ? scanner->entries.get() : nullptr;
}

CDeletedEntryArray* CDezUzerDoc::CurrentEntries() {
  return const_cast<CDeletedEntryArray*>(std::as_const(*this).CurrentEntries());
}

int32_t CDezUzerDoc::CurrentRecordCount() const {
  const FatScannerCore* scanner = CurrentScanner();
  return scanner != nullptr ? scanner->recordCount : 0;
}

std::string CDezUzerDoc::CurrentFileSystem() const {
  const FatScannerCore* scanner = CurrentScanner();
  return scanner != nullptr ? scanner->FileSystemName() : "";
}

bool CDezUzerDoc::CurrentScanOpened() const {
  const FatScannerCore* scanner = CurrentScanner();
  return scanner != nullptr && scanner->Opened();
}

std::string CDezUzerDoc::ScanFailure() const {
  const FatScannerCore* scanner = CurrentScanner();
  if (scanner == nullptr || scanner->Opened()) return {};
  const DriveSlot& slot = InstalledDriveTable().Slot(driveLetter);
  if (slot.openError != 0) return EscapeForTerminal(slot.path) + " may not be read";
  if (scanner->lockResult != 0) {
    const std::vector<MountInfoEntry> mounts = MountsOfDrive(slot);
    if (!mounts.empty()) return "it is mounted at " + EscapeForTerminal(mounts.front().mountPoint);
    return "another program is using it";
  }
  if (scanner->bootReadFailed != 0) return "its boot sector could not be read";
  if (scanner->fatFailed != 0) return "its FAT could not be read";
  return "it holds no FAT volume that can be scanned";
}

std::unique_ptr<ScanProgress> CDezUzerDoc::CreateScanProgress() {
  return setup_.progressFactory ? setup_.progressFactory() : nullptr;
}
