#pragma once

#include <cstdint>
#include <functional>
#include <span>

// One read request counts its sectors in 16 bits.
constexpr uint32_t MAX_SECTORS_PER_READ = 65535;

// Reads count sectors from firstSector into buffer; false on failure (also when the buffer
// cannot hold them). The scans and the recovery writer read the volume through it alone.
using SectorReader = std::function<bool(uint32_t firstSector, uint16_t count, std::span<uint8_t> buffer)>;
