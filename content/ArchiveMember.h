#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// The check of one archive member's data against the CRC-32 and size its directory
// records: stored data directly, deflated data after inflating it with zlib. dataOffset is
// where data starts in the file, for the fault's offset. A deflate stream that breaks is
// reported where zlib stopped reading; a wrong CRC at the start of the member's data.
WalkResult CheckStoredMember(std::span<const uint8_t> data, uint64_t dataOffset, uint32_t crc, uint64_t size);
WalkResult CheckDeflatedMember(std::span<const uint8_t> data, uint64_t dataOffset, uint32_t crc, uint64_t size);
