#pragma once

#include <cstdint>
#include <span>
#include <string>

// Short (8.3) names of directory entries.

// Offsets inside a 32-byte directory entry.
constexpr size_t DIR_NAME = 0;            // 11 bytes: base 8, extension 3, padded with 20h
constexpr size_t DIR_NAME_LENGTH = 11;
constexpr size_t DIR_EXTENSION = 8;
constexpr size_t DIR_ATTRIBUTES = 11;
constexpr size_t DIR_CLUSTER_HIGH = 20;   // FAT32: high word of the start cluster
constexpr size_t DIR_WRITE_TIME = 22;
constexpr size_t DIR_WRITE_DATE = 24;
constexpr size_t DIR_CLUSTER_LOW = 26;
constexpr size_t DIR_FILE_SIZE = 28;

constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_VOLUME_LABEL = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t ATTR_LONG_NAME = 0x0F;

constexpr uint8_t DELETED_MARK = 0xE5;
constexpr uint8_t END_OF_DIRECTORY = 0x00;

// The entry's short name in UTF-8: the base name up to its first space, then "." and the
// extension up to its first space when the extension is not blank. Bytes are CP437.
// An entry shorter than 32 bytes gives "".
std::string FormatShortName(std::span<const uint8_t> entry);

// The VFAT checksum of 11 short-name bytes (a shorter span sums the bytes it has).
uint8_t ShortNameChecksum(std::span<const uint8_t> name11);
