#include "volume/Fat32Volume.h"

#include <algorithm>
#include <bit>
#include <future>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>


CFat32Volume::CFat32Volume(char letter, char progressFlag, HANDLE handle, ScanHost* host)
    : FatScannerCore(FAT32_OPERATIONS, letter, progressFlag, handle, host,
                     [](FatScannerCore& scanner) { return static_cast<CFat32Volume&>(scanner).LoadFat(); }) {
  Open();
}

CFat32Volume::~CFat32Volume() = default;

void CFat32Volume::Open() {
  BootSector boot;
  if (!LockIfOurs() || !ReadBoot(boot)) return;
  TakeSharedFields(boot);
  totalSectors = boot.totalSectors32;
  sectorsPerFat = boot.sectorsPerFat32;
  rootCluster = boot.rootCluster;
  fatMirrored = (boot.extendedFlags & FAT32_NOT_MIRRORED) == 0 ? 1 : 0;
  activeFat = static_cast<uint16_t>(boot.extendedFlags & FAT32_ACTIVE_FAT_MASK);

  // Geometry in 64 bits first: a crafted boot sector must not wrap any of it.
  const uint64_t firstDataSector64 = reservedSectors + uint64_t{fatCount} * sectorsPerFat;
  const uint64_t fatBytes64 = uint64_t{bytesPerSector} * sectorsPerFat;
  uint64_t clusterLimit64 = 0;
  if (sectorsPerCluster != 0 && totalSectors > firstDataSector64) {
    clusterLimit64 = (totalSectors - firstDataSector64) / sectorsPerCluster + 2;
  }
  activeFatStart = static_cast<uint32_t>(reservedSectors + uint64_t{activeFat} * sectorsPerFat);
  fatBytes = static_cast<uint32_t>(std::min<uint64_t>(fatBytes64, std::numeric_limits<uint32_t>::max()));
  firstDataSector = static_cast<uint32_t>(std::min<uint64_t>(firstDataSector64, std::numeric_limits<uint32_t>::max()));
  bytesPerCluster = uint32_t{bytesPerSector} * sectorsPerCluster;
  clusterLimit = static_cast<uint32_t>(std::min<uint64_t>(clusterLimit64, std::numeric_limits<uint32_t>::max()));
  rootDirStart = (rootCluster - 2) * sectorsPerCluster + firstDataSector;
  if (!GeometryUsable(firstDataSector64, clusterLimit64, fatBytes64)) {
    FailAfterLock(fatFailed);
    return;
  }
  fatSectorsLoaded = FatSectorsFor(sectorsPerFat, uint64_t{clusterLimit} * 4);
  if (!AreasPresent(FatCopyInUse(), fatSectorsLoaded, rootDirStart, sectorsPerCluster)) {
    FailAfterLock(fatFailed);
    return;
  }
  fatBuffer.Allocate(size_t{fatSectorsLoaded} * bytesPerSector / 4);

  if (LoadFat() != 0) {
    FailAfterLock(fatFailed);
    return;
  }

  ScanAndUnlock(RootDirectory{Operations().root == FatRootPlace::kFixedArea, rootDirStart, 0, rootCluster});
}

bool CFat32Volume::GeometryUsable(uint64_t firstDataSector64, uint64_t clusterLimit64, uint64_t fatBytes64) const {
  if (!SharedGeometryUsable(sectorsPerFat, firstDataSector64, clusterLimit64)) return false;
  // An active copy past the last one is no copy.
  if (fatMirrored == 0 && activeFat >= fatCount) return false;
  if (fatBytes64 > std::numeric_limits<uint32_t>::max() || fatBytes64 / 4 < clusterLimit64) return false;
  return rootCluster >= 2 && rootCluster <= clusterLimit - 1;
}

namespace {
// A FAT is read in parts side by side when it has parts of this size for two or more
// threads, on up to this many threads.
constexpr uint32_t kFatPartBytes = 1u << 20;
constexpr uint32_t kMaxFatReaders = 4;
}  // namespace

bool CFat32Volume::ReadFatCopy(uint32_t firstSector) {
  auto bytes = std::span<uint8_t>(reinterpret_cast<uint8_t*>(fatBuffer.data()), fatBuffer.size() * sizeof(uint32_t));
  // A FAT longer than one request can count is read in parts; a large one in parts side
  // by side on as many readers as the document's thread count allows (this thread one of
  // them), as the device serves reads from several threads: a warm read waits on the
  // kernel's copy into the buffer, which several threads make sooner than one.
  const unsigned threads = document != nullptr ? document->Threads() : 1;
  const uint32_t readers = std::clamp<uint32_t>(threads, 1, kMaxFatReaders);
  const uint32_t parallelSectors = std::max<uint32_t>(1, kFatPartBytes / bytesPerSector);
  const uint32_t shareSectors = (fatSectorsLoaded + readers - 1) / readers;
  const uint32_t partSectors = std::min(MAX_SECTORS_PER_READ, std::max(parallelSectors, shareSectors));
  std::vector<std::future<bool>> beside;
  bool read = true;
  for (uint32_t done = 0; done < fatSectorsLoaded && read;) {
    const uint32_t first = done;
    const uint32_t count = std::min(fatSectorsLoaded - first, partSectors);
    const auto part = bytes.subspan(size_t{first} * bytesPerSector, size_t{count} * bytesPerSector);
    done += count;
    const auto readPart = [this, at = firstSector + first, count, part] {
      return ReadSectors(at, static_cast<uint16_t>(count), part);
    };
    if (done < fatSectorsLoaded && beside.size() + 1 < readers) {
      try {
        beside.push_back(std::async(std::launch::async, readPart));
        continue;
      } catch (const std::system_error&) {
        // No thread to be had: this one reads the part.
      }
    }
    read = readPart();
  }
  for (std::future<bool>& reader : beside) read = reader.get() && read;
  if (!read) return false;
  if constexpr (std::endian::native == std::endian::big) {
    for (uint32_t& word : fatBuffer) word = __builtin_bswap32(word);
  }
  fat = fatBuffer;
  UseFatTable(fat.data(), fat.size());
  return true;
}

int CFat32Volume::LoadFat() {
  FatLoaded();
  if (fatMirrored == 1) return ReadFatCopy(fatStart) ? 0 : LOAD_FAT32_COPY0_FAILED;
  return ReadFatCopy(activeFatStart) ? 0 : LOAD_FAT32_ACTIVE_FAILED;
}

ClusterMap CFat32Volume::Clusters() const { return FatScannerCore::Clusters(); }
