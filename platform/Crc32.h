#pragma once

#include <cstdint>
#include <span>

// The CRC-32 of IEEE 802.3 (reflected, polynomial EDB88320h), as GPT headers carry it.
uint32_t Crc32(std::span<const uint8_t> bytes);
