#include "ui/DriveAccess.h"

#include <sys/mount.h>
#include <unistd.h>

#include <QMessageBox>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "document/DezUzerDoc.h"
#include "platform/DriveMounts.h"
#include "platform/InstalledDriveTable.h"
#include "platform/MachineDrives.h"
#include "platform/OpenedDescriptor.h"
#include "platform/TextEscape.h"
#include "ui/CommandIds.h"
#include "ui/StringTable.h"
#include "ui/UDisksClient.h"

namespace {
// The unmount as root: umount2 without MNT_FORCE or MNT_DETACH, so that a file system in
// use stays mounted and says so (EBUSY).
QString UnmountAsRoot(const std::string& mountPoint) {
  if (::umount2(mountPoint.c_str(), 0) == 0) return {};
  return QString::fromStdString(std::strerror(errno));
}
}  // namespace

CDriveAccess::CDriveAccess(CDezUzerDoc& document, QWidget* parent) : m_document(document), m_pParent(parent) {
  ask = [this](const QString& question) {
    return QMessageBox::question(m_pParent, StringTable::Program().Text(IDS_APP_TITLE), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
  };
}

bool CDriveAccess::PrepareDrive(char letter) {
  const DriveSlot& slot = InstalledDriveTable().Slot(letter);
  if (slot.kind != DriveKind::kRawVolume || slot.openError == 0 || slot.opened) return false;
  const UDisksClient::Opened opened = UDisksClient::OpenReadOnly(slot.path);
  auto descriptor = OpenedDescriptor::Take(opened.descriptor);
  if (!descriptor) {
    DriveTable table = InstalledDriveTable();
    DriveSlot noted = slot;
    noted.accessNote = "UDisks2 did not open it: " +
                       EscapeForTerminal((opened.error.isEmpty() ? QString("more than read access was handed out")
                                                                 : opened.error).toStdString());
    table.SetSlot(letter, noted);
    InstallDriveTable(table);
    return true;
  }
  std::vector<char> letters;
  const DriveTableResult result = ReplaceWithOpenedDevice(InstalledDriveTable(), letter, descriptor, letters);
  if (!result.errors.empty()) return false;
  InstallDriveTable(result.table);
  return true;
}

bool CDriveAccess::OfferUnmount(char letter) {
  if (m_document.CurrentScanOpened()) return false;
  const DriveSlot& slot = InstalledDriveTable().Slot(letter);
  const std::vector<MountInfoEntry> mounts = MountsOfDrive(slot);
  if (mounts.empty()) return false;
  QString where;
  for (const MountInfoEntry& mount : mounts) {
    where += (where.isEmpty() ? "" : ", ") + QString::fromStdString(EscapeForTerminal(mount.mountPoint));
  }
  const QString question = QString("Drive %1: is mounted at %2.\nUnmount it and scan it now?")
                               .arg(QChar::fromLatin1(letter), where);
  if (!ask(question)) return false;
  for (const MountInfoEntry& mount : mounts) {
    const QString failure =
        ::geteuid() == 0 ? UnmountAsRoot(mount.mountPoint) : UDisksClient::Unmount(mount.source);
    if (!failure.isEmpty()) {
      m_document.ShowMessage(EscapeForTerminal(mount.mountPoint) + " could not be unmounted: " +
                                 EscapeForTerminal(failure.toStdString()) +
                                 "\nClose the programs that use it and try again.",
                             MessageIcon::kWarning);
      return false;
    }
  }
  return true;
}
