#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// exFAT directory entries: 32 bytes each; a file is an entry set of a file entry, a stream
// extension and one to 17 file name entries. Deleting a file clears the in-use bit (80h)
// of every entry of its set and nothing else.

constexpr size_t EXFAT_ENTRY_SIZE = 32;
constexpr size_t EXFAT_ENTRY_TYPE = 0;
constexpr uint8_t EXFAT_IN_USE = 0x80;

constexpr uint8_t EXFAT_TYPE_END = 0x00;  // no entry at or after this one is used
constexpr uint8_t EXFAT_TYPE_BITMAP = 0x81;
constexpr uint8_t EXFAT_TYPE_UPCASE = 0x82;
constexpr uint8_t EXFAT_TYPE_LABEL = 0x83;
constexpr uint8_t EXFAT_TYPE_FILE = 0x85;
constexpr uint8_t EXFAT_TYPE_STREAM = 0xC0;
constexpr uint8_t EXFAT_TYPE_NAME = 0xC1;
constexpr uint8_t EXFAT_TYPE_DELETED_FILE = EXFAT_TYPE_FILE & ~EXFAT_IN_USE;      // 05h
constexpr uint8_t EXFAT_TYPE_DELETED_STREAM = EXFAT_TYPE_STREAM & ~EXFAT_IN_USE;  // 40h
constexpr uint8_t EXFAT_TYPE_DELETED_NAME = EXFAT_TYPE_NAME & ~EXFAT_IN_USE;      // 41h

// Allocation bitmap (81h) and up-case table (82h).
constexpr size_t EXFAT_BITMAP_FLAGS = 1;  // bit 0: 0 the first bitmap, 1 the second
constexpr uint8_t EXFAT_BITMAP_SECOND = 0x01;
constexpr size_t EXFAT_UPCASE_CHECKSUM = 4;
constexpr size_t EXFAT_CRITICAL_FIRST_CLUSTER = 20;
constexpr size_t EXFAT_CRITICAL_DATA_LENGTH = 24;

// File entry (85h).
constexpr size_t EXFAT_FILE_SECONDARY_COUNT = 1;
constexpr size_t EXFAT_FILE_SET_CHECKSUM = 2;
constexpr size_t EXFAT_FILE_ATTRIBUTES = 4;
constexpr size_t EXFAT_FILE_CREATED = 8;
constexpr size_t EXFAT_FILE_MODIFIED = 12;
constexpr size_t EXFAT_FILE_ACCESSED = 16;
constexpr size_t EXFAT_FILE_CREATED_10MS = 20;
constexpr size_t EXFAT_FILE_MODIFIED_10MS = 21;
constexpr size_t EXFAT_FILE_CREATED_UTC_OFFSET = 22;
constexpr size_t EXFAT_FILE_MODIFIED_UTC_OFFSET = 23;
constexpr size_t EXFAT_FILE_ACCESSED_UTC_OFFSET = 24;
constexpr uint16_t EXFAT_ATTRIBUTE_DIRECTORY = 0x0010;

// Stream extension (C0h).
constexpr size_t EXFAT_STREAM_FLAGS = 1;
constexpr size_t EXFAT_STREAM_NAME_LENGTH = 3;
constexpr size_t EXFAT_STREAM_NAME_HASH = 4;
constexpr size_t EXFAT_STREAM_VALID_DATA_LENGTH = 8;
constexpr size_t EXFAT_STREAM_FIRST_CLUSTER = 20;
constexpr size_t EXFAT_STREAM_DATA_LENGTH = 24;
constexpr uint8_t EXFAT_FLAG_ALLOCATION_POSSIBLE = 0x01;
constexpr uint8_t EXFAT_FLAG_NO_FAT_CHAIN = 0x02;

// File name (C1h).
constexpr size_t EXFAT_NAME_UNITS_OFFSET = 2;
constexpr size_t EXFAT_NAME_UNITS_PER_ENTRY = 15;
constexpr size_t EXFAT_MAX_NAME_UNITS = 255;
constexpr uint8_t EXFAT_MIN_SECONDARY_COUNT = 2;   // a stream and one name entry
constexpr uint8_t EXFAT_MAX_SECONDARY_COUNT = 18;  // a stream and 17 name entries

// UTC offset byte: bit 7 says the offset is given, bits 0-6 are signed 15-minute steps.
constexpr uint8_t EXFAT_UTC_OFFSET_VALID = 0x80;

// Why a set that starts with a file entry does not hold together.
constexpr int EXFAT_SET_OK = 0;
constexpr int EXFAT_SET_BAD_COUNT = 1;      // a secondary count below 2 or above 18
constexpr int EXFAT_SET_TRUNCATED = 2;      // the directory ends inside the set
constexpr int EXFAT_SET_NO_STREAM = 3;      // the first secondary is no stream extension
constexpr int EXFAT_SET_NAME_MISSING = 4;   // too few name entries for the name length
constexpr int EXFAT_SET_BAD_NAME_LENGTH = 5;  // a name length of 0
constexpr int EXFAT_SET_NOT_SECONDARY = 6;  // an entry the count covers is no secondary entry
constexpr uint8_t EXFAT_SECONDARY_CATEGORY = 0x40;  // type bit 6: a secondary entry

// One file's entry set as read. Deleted sets are read with the same rules as live ones,
// each entry's in-use bit matching the file entry's.
struct ExFatEntrySet {
  bool deleted = false;
  uint8_t secondaryCount = 0;
  uint16_t storedChecksum = 0;
  // The checksum over the set as it was written: for a deleted set with the in-use bits
  // set again, since deletion cleared them after the checksum was made.
  bool checksumMatched = false;
  uint16_t attributes = 0;
  uint8_t streamFlags = 0;
  uint8_t nameLength = 0;
  uint16_t nameHash = 0;
  uint64_t validDataLength = 0;
  uint64_t dataLength = 0;
  uint32_t firstCluster = 0;
  std::array<uint16_t, EXFAT_MAX_NAME_UNITS> name{};  // nameLength units
  // The file entry as stored: the times, their 10 ms parts and UTC offsets.
  std::array<uint8_t, EXFAT_ENTRY_SIZE> fileEntry{};

  bool IsDirectory() const { return (attributes & EXFAT_ATTRIBUTE_DIRECTORY) != 0; }
  bool NoFatChain() const { return (streamFlags & EXFAT_FLAG_NO_FAT_CHAIN) != 0; }
  std::span<const uint16_t> Name() const { return std::span<const uint16_t>(name).first(nameLength); }
};

// Reads the set whose file entry (85h or 05h) starts entries: EXFAT_SET_OK and set filled,
// or the reason it does not hold together. Only the set's own entries are read, and only
// inside entries.
int ReadExFatEntrySet(std::span<const uint8_t> entries, ExFatEntrySet& set);

// The set checksum over the first count entries of entries (the file entry's checksum
// field left out); withInUse counts every entry type with its in-use bit set.
uint16_t ExFatSetChecksum(std::span<const uint8_t> entries, size_t count, bool withInUse);
