#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// PNG: the signature, IHDR first, every chunk's length and CRC (zlib's crc32 over its type
// and data), up to IEND.
WalkResult WalkPng(std::span<const uint8_t> bytes);
