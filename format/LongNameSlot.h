#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 32-byte VFAT long-name slot: 13 UTF-16 units of the name in three runs, a sequence
// number (40h marks the last slot of a name) and the checksum of the short name it belongs
// to. Its attribute byte (offset 11, as in a directory entry) is ATTR_LONG_NAME.

constexpr size_t LFN_SEQUENCE = 0;
constexpr size_t LFN_TYPE = 12;           // 0 for a name slot
constexpr size_t LFN_CHECKSUM = 13;
constexpr size_t LFN_FIRST_CLUSTER = 26;  // always 0 in a long-name slot
// The sequence number proper (1 to LFN_MAX_SLOTS), the flag of the last slot, and the bits
// a sequence byte never sets.
constexpr uint8_t LFN_SEQUENCE_MASK = 0x1F;
constexpr uint8_t LFN_LAST_SLOT = 0x40;
constexpr uint8_t LFN_SEQUENCE_UNUSED_BITS = 0xA0;
// A name of at most 255 units takes at most 20 slots.
constexpr int LFN_MAX_SLOTS = 20;
constexpr size_t LFN_UNITS_PER_SLOT = 13;

// Byte offsets of the 13 units, in name order.
constexpr std::array<size_t, LFN_UNITS_PER_SLOT> LFN_UNIT_OFFSETS = {1,  3,  5,  7,  9,  14, 16,
                                                                     18, 20, 22, 24, 28, 30};
