#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 32-byte VFAT long-name slot: 13 UTF-16 units of the name in three runs, a sequence
// number (40h marks the last slot of a name) and the checksum of the short name it belongs
// to. Its attribute byte (offset 11, as in a directory entry) is ATTR_LONG_NAME.

constexpr size_t LFN_SEQUENCE = 0;
constexpr size_t LFN_CHECKSUM = 13;
constexpr uint8_t LFN_LAST_SLOT = 0x40;
constexpr size_t LFN_UNITS_PER_SLOT = 13;

// Byte offsets of the 13 units, in name order.
constexpr std::array<size_t, LFN_UNITS_PER_SLOT> LFN_UNIT_OFFSETS = {1,  3,  5,  7,  9,  14, 16,
                                                                     18, 20, 22, 24, 28, 30};
