#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The 32-byte directory entry of FAT12, FAT16 and FAT32.

constexpr size_t DIR_ENTRY_SIZE = 32;

// Field offsets.
constexpr size_t DIR_NAME = 0;            // 11 bytes: base 8, extension 3, padded with 20h
constexpr size_t DIR_NAME_LENGTH = 11;
constexpr size_t DIR_EXTENSION = 8;
constexpr size_t DIR_ATTRIBUTES = 11;
constexpr size_t DIR_NAME_CASE = 12;  // Windows NT and Linux: which name parts are lower case
constexpr size_t DIR_CREATE_HUNDREDTHS = 13;  // 0 to 199: hundredths of a second past the two-second time
constexpr size_t DIR_CREATE_TIME = 14;
constexpr size_t DIR_CREATE_DATE = 16;
constexpr size_t DIR_ACCESS_DATE = 18;
constexpr size_t DIR_CLUSTER_HIGH = 20;   // FAT32: high word of the start cluster
constexpr size_t DIR_WRITE_TIME = 22;
constexpr size_t DIR_WRITE_DATE = 24;
constexpr size_t DIR_CLUSTER_LOW = 26;
constexpr size_t DIR_FILE_SIZE = 28;

// Attribute bits; a long-name slot carries all four low ones.
constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_VOLUME_LABEL = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t ATTR_LONG_NAME = 0x0F;

// Bits of DIR_NAME_CASE: the base name or the extension is shown in lower case, though
// stored in upper case. Both are 0 on entries that other systems write.
constexpr uint8_t NAME_CASE_LOWER_BASE = 0x08;
constexpr uint8_t NAME_CASE_LOWER_EXTENSION = 0x10;

// The first name byte of a deleted entry, and of the slot that ends a directory.
constexpr uint8_t DELETED_MARK = 0xE5;
constexpr uint8_t END_OF_DIRECTORY = 0x00;
// The first name byte of the "." and ".." entries that open a subdirectory.
constexpr uint8_t DOT_NAME_BYTE = 0x2E;

// Which dot entry a slot's name is.
constexpr int DOT_ENTRY_NONE = 0;
constexpr int DOT_ENTRY_SELF = 1;    // "."
constexpr int DOT_ENTRY_PARENT = 2;  // ".."
// How much of the name the dot-entry test looks at: the dots and the space after them, as
// the FAT driver does, or the whole 11 bytes (the dots, then spaces only), for slots read
// from free space that must look like what a file system writes.
constexpr int DOT_TEST_LEADING = 0;
constexpr int DOT_TEST_WHOLE_NAME = 1;
// DOT_ENTRY_SELF, DOT_ENTRY_PARENT or DOT_ENTRY_NONE for the entry's name; the attributes
// are not looked at.
int DotEntryKind(std::span<const uint8_t> entry, int test = DOT_TEST_LEADING);

// The start cluster recorded in an entry: the low word on FAT12/16; on FAT32 the high word
// shifted left by 16 plus the low word, top 4 bits cleared. 0 for a short span. Code that
// holds a cluster map asks its operations (FatOperations::StartCluster) instead.
uint32_t EntryStartCluster(std::span<const uint8_t> entry, bool fat32);
