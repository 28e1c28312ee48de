#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// JPEG: the start of image, every marker segment and its length, the entropy-coded data of
// each scan (only stuffed bytes and restart markers in their order inside it) and the end
// of image. Whatever follows the end of image (the preview images some cameras append)
// is left alone.
WalkResult WalkJpeg(std::span<const uint8_t> bytes);
