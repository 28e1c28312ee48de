#include <vector>

#include "platform/LittleEndian.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoveryWriter.h"
#include "volume/FatVolume.h"
#include "volume/SectorAccess.h"

// FAT12/16: sectors come through AbsRead with the 0-based drive index.

int CFatVolume::RecoverFile(int index) {
  // An index outside the array names no record: nothing is touched.
  if (!entries || index < 0 || index >= entries->GetSize()) return RECOVER_SPACE_IN_USE;
  workRecord = (*entries)[index];
  const SectorReader read = [this](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    return AbsRead(driveIndex, first, count, buffer, device) == 0;
  };
  const ClusterMap clusters = Clusters();
  RecoveryWriter writer(clusters, read, document != nullptr ? document->DestinationPath() : std::string());
  return writer.Recover(workRecord);
}

int CFatVolume::IsSameDisk() {
  std::vector<uint8_t> boot;
  if (!ReadBootSector(boot)) return 0;
  uint32_t total = le16(boot, BOOT_TOTAL_SECTORS_16);
  if (total == 0) total = le32(boot, BOOT_TOTAL_SECTORS_32);
  return total == totalSectors ? 1 : 0;
}
