#include <vector>

#include "platform/LittleEndian.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoveryWriter.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"
#include "volume/SectorAccess.h"

// FAT32: sectors come through ExtAbsRead with the 1-based drive number.

int CFat32Volume::RecoverFile(int index) {
  // An index outside the array names no record: nothing is touched.
  if (!entries || index < 0 || index >= entries->GetSize()) return RECOVER_SPACE_IN_USE;
  workRecord = (*entries)[index];
  const SectorReader read = [this](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    return ExtAbsRead(driveNumber, first, count, buffer, device) == 0;
  };
  const ClusterMap clusters = Clusters();
  RecoveryWriter writer(clusters, read, document != nullptr ? document->DestinationPath() : std::string());
  return writer.Recover(workRecord);
}

int CFat32Volume::IsSameDisk() {
  std::vector<uint8_t> boot;
  if (!ReadBootSector(boot)) return 0;
  return le32(boot, BOOT_TOTAL_SECTORS_32) == totalSectors ? 1 : 0;
}
