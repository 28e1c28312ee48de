#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// GIF: the signature, the screen descriptor and its colour table, then every extension
// and image block with its sub-blocks, up to the trailer.
WalkResult WalkGif(std::span<const uint8_t> bytes);
