#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// gzip: every member inflated with zlib, which checks each member's CRC-32 and length;
// zeros may pad the end.
WalkResult WalkGzip(std::span<const uint8_t> bytes);
