#include "platform/DriveMounts.h"

std::vector<MountInfoEntry> MountsOfDrive(const DriveSlot& slot) {
  if (slot.kind != DriveKind::kRawVolume) return {};
  return MountsBackedBy(slot.path, slot.offset, slot.length);
}

bool IsOnDriveMount(const std::string& hostPath, const DriveSlot& slot) {
  return IsOnMounts(hostPath, MountsOfDrive(slot));
}
