#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// MP3 (MPEG audio): an ID3v2 tag at the start, then frame headers that chain from one
// frame to the next up to the end, where an ID3v1 tag, an APE tag or zero padding may
// stand. Free-format streams, whose frames give no length, are not followed.
WalkResult WalkMp3(std::span<const uint8_t> bytes);
