#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// MP4, MOV and the other ISO base media files: the box tree from the first byte to the
// last, each box's size inside its parent, the container boxes' children filling them
// exactly.
WalkResult WalkIsoMedia(std::span<const uint8_t> bytes);
