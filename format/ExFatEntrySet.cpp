#include "format/ExFatEntrySet.h"

#include <algorithm>

#include "format/LittleEndian.h"

uint16_t ExFatSetChecksum(std::span<const uint8_t> entries, size_t count, bool withInUse) {
  const size_t length = std::min(entries.size(), count * EXFAT_ENTRY_SIZE);
  uint16_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    if (i == EXFAT_FILE_SET_CHECKSUM || i == EXFAT_FILE_SET_CHECKSUM + 1) continue;
    uint8_t byte = entries[i];
    if (withInUse && i % EXFAT_ENTRY_SIZE == EXFAT_ENTRY_TYPE) byte |= EXFAT_IN_USE;
    sum = static_cast<uint16_t>(((sum & 1) != 0 ? 0x8000u : 0u) + (sum >> 1) + byte);
  }
  return sum;
}

int ReadExFatEntrySet(std::span<const uint8_t> entries, ExFatEntrySet& set) {
  set = ExFatEntrySet{};
  if (entries.size() < EXFAT_ENTRY_SIZE) return EXFAT_SET_TRUNCATED;
  const uint8_t fileType = le8(entries, EXFAT_ENTRY_TYPE);
  set.deleted = (fileType & EXFAT_IN_USE) == 0;
  const uint8_t inUse = set.deleted ? 0 : EXFAT_IN_USE;
  set.secondaryCount = le8(entries, EXFAT_FILE_SECONDARY_COUNT);
  if (set.secondaryCount < EXFAT_MIN_SECONDARY_COUNT || set.secondaryCount > EXFAT_MAX_SECONDARY_COUNT) {
    return EXFAT_SET_BAD_COUNT;
  }
  const size_t setEntries = size_t{set.secondaryCount} + 1;
  if (entries.size() < setEntries * EXFAT_ENTRY_SIZE) return EXFAT_SET_TRUNCATED;
  const auto entry = [&](size_t i) { return entries.subspan(i * EXFAT_ENTRY_SIZE, EXFAT_ENTRY_SIZE); };

  // Every entry the count covers is a secondary one of the same state, so that a set
  // never swallows the file entry of another.
  for (size_t i = 1; i < setEntries; ++i) {
    const uint8_t type = le8(entry(i), EXFAT_ENTRY_TYPE);
    if ((type & EXFAT_SECONDARY_CATEGORY) == 0 || (type & EXFAT_IN_USE) != inUse) return EXFAT_SET_NOT_SECONDARY;
  }
  const auto stream = entry(1);
  if (le8(stream, EXFAT_ENTRY_TYPE) != ((EXFAT_TYPE_STREAM & ~EXFAT_IN_USE) | inUse)) return EXFAT_SET_NO_STREAM;
  set.streamFlags = le8(stream, EXFAT_STREAM_FLAGS);
  set.nameLength = le8(stream, EXFAT_STREAM_NAME_LENGTH);
  set.nameHash = le16(stream, EXFAT_STREAM_NAME_HASH);
  set.validDataLength = le64(stream, EXFAT_STREAM_VALID_DATA_LENGTH);
  set.firstCluster = le32(stream, EXFAT_STREAM_FIRST_CLUSTER);
  set.dataLength = le64(stream, EXFAT_STREAM_DATA_LENGTH);
  if (set.nameLength == 0) return EXFAT_SET_BAD_NAME_LENGTH;

  // The name entries follow the stream directly; entries after them (vendor extensions)
  // count in the set but hold no name.
  const size_t nameEntries = (size_t{set.nameLength} + EXFAT_NAME_UNITS_PER_ENTRY - 1) / EXFAT_NAME_UNITS_PER_ENTRY;
  if (setEntries < 2 + nameEntries) return EXFAT_SET_NAME_MISSING;
  size_t unit = 0;
  for (size_t n = 0; n < nameEntries; ++n) {
    const auto nameEntry = entry(2 + n);
    if (le8(nameEntry, EXFAT_ENTRY_TYPE) != ((EXFAT_TYPE_NAME & ~EXFAT_IN_USE) | inUse)) return EXFAT_SET_NAME_MISSING;
    for (size_t k = 0; k < EXFAT_NAME_UNITS_PER_ENTRY && unit < set.nameLength; ++k, ++unit) {
      set.name[unit] = le16(nameEntry, EXFAT_NAME_UNITS_OFFSET + 2 * k);
    }
  }

  const auto file = entry(0);
  std::copy(file.begin(), file.end(), set.fileEntry.begin());
  set.storedChecksum = le16(file, EXFAT_FILE_SET_CHECKSUM);
  set.attributes = le16(file, EXFAT_FILE_ATTRIBUTES);
  set.checksumMatched = ExFatSetChecksum(entries, setEntries, set.deleted) == set.storedChecksum;
  return EXFAT_SET_OK;
}
