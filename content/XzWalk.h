#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// xz: the streams decoded with liblzma, which checks their headers, indexes and the check
// (CRC-32, CRC-64 or SHA-256) of every block.
WalkResult WalkXz(std::span<const uint8_t> bytes);
