#include "platform/DriveTable.h"

#include <utility>

#include "platform/DriveLetter.h"
#include "platform/DriveLetterAllocation.h"
#include "platform/DrivePathProbe.h"
#include "platform/OpenedDescriptor.h"
#include "platform/ReadOnlyFile.h"

DriveTableResult DriveTable::FromArguments(const std::vector<std::string>& arguments) {
  DriveTableResult result;
  std::vector<ProbedDriveArgument> probed = ProbeDriveArguments(arguments, result.errors);
  AllocateDriveLetters(probed, result);
  return result;
}

int DriveSlot::OpenFile(ReadOnlyFile& file) const {
  return opened ? file.OpenDuplicate(opened->fd()) : file.Open(path);
}

const DriveSlot& DriveTable::Slot(char letter) const {
  // Static, so that the reference returned for a character that is no letter stays valid after the
  // call.
  static const DriveSlot kEmptySlot{};
  const auto index = DriveLetterIndex(letter);
  return index ? slots_[*index] : kEmptySlot;
}

bool DriveTable::SetSlot(char letter, DriveSlot slot) {
  const auto index = DriveLetterIndex(letter);
  if (!index) return false;
  slots_[*index] = std::move(slot);
  return true;
}

uint32_t DriveTable::LogicalDriveMask() const {
  uint32_t mask = 0;
  for (size_t i = 0; i < DRIVE_LETTER_COUNT; ++i) {
    if (slots_[i].kind != DriveKind::kEmpty) mask |= uint32_t{1} << i;
  }
  return mask;
}

char DriveTable::FirstRawVolume() const {
  for (size_t i = 0; i < DRIVE_LETTER_COUNT; ++i) {
    if (slots_[i].kind == DriveKind::kRawVolume) return *DriveLetterAt(i);
  }
  return 0;
}
