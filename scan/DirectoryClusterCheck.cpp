#include "scan/DirectoryClusterCheck.h"

#include <algorithm>
#include <array>

#include "format/DirectoryEntry.h"
#include "format/LittleEndian.h"
#include "format/LongNameSlot.h"
#include "scan/EntryChecks.h"
#include "scan/LongName.h"
#include "scan/ShortName.h"

namespace {
constexpr uint8_t kSpace = 0x20;
// The byte that stands for a first name byte of E5h, which would read as the deletion mark.
constexpr uint8_t kKanjiLeadByte = 0x05;

// Bytes a short name never holds: controls, lower case and the characters DOS refuses.
// The first byte may be the deletion mark, or 05h standing for it.
bool ShortNameBytesValid(std::span<const uint8_t> entry) {
  constexpr std::array<uint8_t, 16> kRefused = {'"', '*', '+', ',', '/', ':', ';', '<',
                                                 '=', '>', '?', '[', '\\', ']', '|', 0x7F};
  for (size_t i = 0; i < DIR_NAME_LENGTH; ++i) {
    const uint8_t byte = entry[i];
    if (i == 0 && (byte == DELETED_MARK || byte == kKanjiLeadByte)) continue;
    if (byte < kSpace || (byte >= 'a' && byte <= 'z')) return false;
    if (std::find(kRefused.begin(), kRefused.end(), byte) != kRefused.end()) return false;
  }
  // A name does not start with a space.
  return entry[0] != kSpace;
}

bool OpensWithDot(std::span<const uint8_t> cluster) {
  return DotEntryKind(cluster.first(DIR_ENTRY_SIZE), DOT_TEST_WHOLE_NAME) == DOT_ENTRY_SELF;
}
}  // namespace

struct DirectoryClusterCheck::Walk {
  uint32_t c;
  std::span<const uint8_t> cluster;
  DirectoryClusterReading& reading;
  int run = 0;  // long-name slots waiting for their short entry
  uint8_t runChecksum = 0;
  int shortEntries = 0;
  bool endSeen = false;
  uint32_t lastEnd = 0;
};

DirectoryClusterCheck::DirectoryClusterCheck(const ClusterMap& clusters) : clusters_(clusters) {}

bool DirectoryClusterCheck::Classify(uint32_t c, std::span<const uint8_t> cluster,
                                     DirectoryClusterReading& reading) const {
  const size_t slots = cluster.size() / DIR_ENTRY_SIZE;
  if (slots == 0 || cluster[0] == END_OF_DIRECTORY) return false;
  Walk walk{c, cluster, reading};
  for (size_t slot = 0; slot < slots; ++slot) {
    const auto entry = cluster.subspan(slot * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE);
    const uint8_t first = entry[DIR_NAME];
    if (walk.endSeen) {
      // Behind the end of a directory the slots were never used.
      if (first != END_OF_DIRECTORY) return false;
      continue;
    }
    if (first == END_OF_DIRECTORY) {
      walk.endSeen = true;
      continue;
    }
    const bool taken = entry[DIR_ATTRIBUTES] == ATTR_LONG_NAME ? TakeLongNameSlot(walk, slot, entry)
                                                               : TakeShortEntry(walk, slot, entry);
    if (!taken) return false;
  }
  return Finish(walk);
}

bool DirectoryClusterCheck::TakeLongNameSlot(Walk& walk, size_t slot, std::span<const uint8_t> entry) const {
  const uint8_t first = entry[LFN_SEQUENCE];
  if (le16(entry, LFN_FIRST_CLUSTER) != 0 || entry[LFN_TYPE] != 0) return false;
  if (first != DELETED_MARK) {
    const uint8_t sequence = first & LFN_SEQUENCE_MASK;
    if ((first & LFN_SEQUENCE_UNUSED_BITS) != 0 || sequence == 0 || sequence > LFN_MAX_SLOTS) return false;
  }
  if (walk.run > 0 && entry[LFN_CHECKSUM] != walk.runChecksum) return false;
  if (walk.run == 0) {
    walk.runChecksum = entry[LFN_CHECKSUM];
    if (slot == 0) {
      walk.reading.hasLeadingChecksum = true;
      walk.reading.leadingChecksum = walk.runChecksum;
      walk.reading.leadingNameContinues = first != DELETED_MARK && (first & LFN_LAST_SLOT) == 0;
    }
  }
  return ++walk.run <= LFN_MAX_SLOTS;
}

bool DirectoryClusterCheck::TakeShortEntry(Walk& walk, size_t slot, std::span<const uint8_t> entry) const {
  const uint8_t first = entry[DIR_NAME];
  if ((entry[DIR_ATTRIBUTES] & ATTR_VOLUME_LABEL) != 0) return false;
  if (first == DOT_NAME_BYTE) {
    if (!TakeDotEntry(walk, slot, entry)) return false;
  } else if (!ShortNameBytesValid(entry)) {
    return false;
  }
  if (EntryFaults(entry, true, clusters_) != 0) return false;

  if (walk.run > 0) {
    if (!EndsNameRun(walk, slot, entry)) return false;
    walk.run = 0;
  } else if (slot == 0) {
    if (first == DELETED_MARK) {
      walk.reading.leadingDeletedShort = true;
    } else {
      walk.reading.hasLeadingChecksum = true;
      walk.reading.leadingChecksum = ShortNameChecksum(entry.first(DIR_NAME_LENGTH));
    }
  }
  ++walk.shortEntries;
  if (first != DOT_NAME_BYTE) TakeExtent(walk, entry);
  return true;
}

bool DirectoryClusterCheck::TakeDotEntry(Walk& walk, size_t slot, std::span<const uint8_t> entry) const {
  const bool isDirectory = (entry[DIR_ATTRIBUTES] & ATTR_DIRECTORY) != 0;
  if (!isDirectory || walk.run > 0) return false;
  const int dots = DotEntryKind(entry, DOT_TEST_WHOLE_NAME);
  if (slot == 0 && dots == DOT_ENTRY_SELF) return clusters_.Operations().StartCluster(entry) == walk.c;
  if (slot == 1 && !walk.reading.isFirstCluster && dots == DOT_ENTRY_PARENT && OpensWithDot(walk.cluster)) {
    walk.reading.isFirstCluster = true;
    walk.reading.dotDot = clusters_.Operations().StartCluster(entry);
    return true;
  }
  return false;
}

bool DirectoryClusterCheck::EndsNameRun(const Walk& walk, size_t slot, std::span<const uint8_t> entry) {
  if (entry[DIR_NAME] == DELETED_MARK) return RestoreFirstCharacter(walk.cluster, slot * DIR_ENTRY_SIZE).longNameFound;
  return ShortNameChecksum(entry.first(DIR_NAME_LENGTH)) == walk.runChecksum;
}

void DirectoryClusterCheck::TakeExtent(Walk& walk, std::span<const uint8_t> entry) const {
  const uint32_t start = clusters_.Operations().StartCluster(entry);
  if (start < 2) return;
  const bool isDirectory = (entry[DIR_ATTRIBUTES] & ATTR_DIRECTORY) != 0;
  const uint32_t bytesPerCluster = clusters_.Geometry().bytesPerCluster;
  // In 64 bits: a size near 4 GiB would wrap.
  const uint64_t size = le32(entry, DIR_FILE_SIZE);
  const uint64_t span = isDirectory ? 1 : std::max<uint64_t>(1, (size + bytesPerCluster - 1) / bytesPerCluster);
  walk.lastEnd = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + span, clusters_.Geometry().clusterLimit));
  if (isDirectory) walk.reading.subdirectories.push_back(start);
}

bool DirectoryClusterCheck::Finish(const Walk& walk) {
  DirectoryClusterReading& reading = walk.reading;
  if (walk.shortEntries == 0) return false;
  if (walk.run > 0) {
    // A name without its short entry: only at the end of a cluster that runs on.
    if (walk.endSeen) return false;
    reading.hasTrailingName = true;
    reading.trailingChecksum = walk.runChecksum;
  }
  if (OpensWithDot(walk.cluster) && !reading.isFirstCluster) return false;
  reading.full = !walk.endSeen;
  reading.allocationEnd = walk.lastEnd > walk.c ? walk.lastEnd : walk.c + 1;
  return true;
}
