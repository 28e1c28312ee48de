#pragma once

#include <QString>

#include <functional>

class CDezUzerDoc;
class QWidget;

// What the window does around a drive command when the drive cannot simply be read:
// a device the user may not open is asked of UDisks2 read-only (the password prompt is
// polkit's), and a drive whose file system is mounted is offered for unmounting, after
// which it is scanned. Nothing but the scanned drive's own mounts is ever unmounted, and
// a busy one is reported, not forced.
class CDriveAccess {
 public:
  CDriveAccess(CDezUzerDoc& document, QWidget* parent);

  // Before the drive command of letter: true when the drive table changed (the device is
  // now read through a descriptor from UDisks2). A refusal is noted in the slot, so that
  // the drive command's message names it.
  bool PrepareDrive(char letter);
  // After the drive command of letter: when the scan was refused because the drive is
  // mounted and the user agrees, unmounts it; true when the caller should scan again.
  bool OfferUnmount(char letter);

  // Asks the user a yes-or-no question; the default is a question box on the parent.
  std::function<bool(const QString& question)> ask;

 private:
  CDezUzerDoc& m_document;
  QWidget* m_pParent;
};
