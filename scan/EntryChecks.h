#pragma once

#include <cstdint>
#include <span>

#include "format/ClusterMap.h"

// The plausibility test that tells real directory entries from overwritten or random
// slot data. Faults add up; 0 means plausible.
constexpr int FAULT_DATE = 1;
constexpr int FAULT_TIME = 2;
constexpr int FAULT_ATTRIBUTES = 8;
constexpr int FAULT_START_CLUSTER = 16;
constexpr int FAULT_SIZE = 32;
constexpr int FAULT_LIVE_POINTS_AT_FREE = 64;

// 1 when a DOS date word is invalid (0, day 0, month 0 or above 12, year above 2099).
int CheckDosDate(uint16_t date);
// 1 when a DOS time word is invalid (seconds above 60, minutes above 59, hours above 23).
int CheckDosTime(uint16_t time);
// The sum of the faults of one 32-byte entry that is not a long-name slot.
int EntryFaults(std::span<const uint8_t> entry, bool inDeletedDir, const ClusterMap& clusters);
