#include "scan/EntryChecks.h"

#include "format/LittleEndian.h"
#include "scan/ShortName.h"

namespace {
constexpr uint16_t kMaxYearSince1980 = 119;
constexpr uint8_t kAttributeLimit = 0x40;
}  // namespace

// The lowest word that passes is 0x0021: day 1, month 1, year 0, which is 1 January 1980.
int CheckDosDate(uint16_t date) {
  const unsigned day = date & 0x1Fu;
  const unsigned month = (date >> 5) & 0x0Fu;
  const unsigned year = date >> 9;
  return (date == 0 || day == 0 || month == 0 || month > 12 || year > kMaxYearSince1980) ? 1 : 0;
}

int CheckDosTime(uint16_t time) {
  // Stored in two-second steps, so only the field value 31, giving 62, fails the test below.
  const unsigned seconds = (time & 0x1Fu) * 2;
  const unsigned minutes = (time >> 5) & 0x3Fu;
  const unsigned hours = time >> 11;
  return (seconds > 60 || minutes > 59 || hours > 23) ? 1 : 0;
}

int EntryFaults(std::span<const uint8_t> entry, bool inDeletedDir, const ClusterMap& clusters) {
  const VolumeGeometry& geometry = clusters.Geometry();
  const uint8_t attributes = le8(entry, DIR_ATTRIBUTES);
  const uint32_t size = le32(entry, DIR_FILE_SIZE);
  const uint32_t startCluster = clusters.Operations().StartCluster(entry);
  const bool isDirectory = (attributes & ATTR_DIRECTORY) != 0;
  const bool isLabel = (attributes & ATTR_VOLUME_LABEL) != 0;
  const bool isFile = !isDirectory && !isLabel;
  const uint8_t first = le8(entry, DIR_NAME);

  int faults = 0;
  if (CheckDosDate(le16(entry, DIR_WRITE_DATE)) != 0) faults += FAULT_DATE;
  if (CheckDosTime(le16(entry, DIR_WRITE_TIME)) != 0) faults += FAULT_TIME;
  if (attributes >= kAttributeLimit || (isDirectory && isLabel)) faults += FAULT_ATTRIBUTES;
  if ((isFile && size > 0 && startCluster < 2) || startCluster > geometry.clusterLimit) {
    faults += FAULT_START_CLUSTER;
  }
  // In 64 bits: a volume of 4 GiB or more would wrap the product.
  const uint64_t volumeBytes = uint64_t{geometry.bytesPerSector} * geometry.totalSectors;
  if (((isDirectory || isLabel) && size > 0) || (isFile && size > volumeBytes)) faults += FAULT_SIZE;
  if (!inDeletedDir && first != DELETED_MARK) {
    const bool liveFileOnFreeCluster = isFile && size > 0 && clusters.StartClusterFree(startCluster, size) == 1;
    const bool liveDirectoryWithoutCluster = isDirectory && !isLabel && first != DOT_NAME_BYTE && startCluster == 0;
    if (liveFileOnFreeCluster || liveDirectoryWithoutCluster) faults += FAULT_LIVE_POINTS_AT_FREE;
  }
  return faults;
}
