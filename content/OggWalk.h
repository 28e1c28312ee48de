#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// Ogg: pages one after the other from the first byte to the last, each with its capture
// pattern and a CRC (Ogg's own, polynomial 04C11DB7h unreflected) over the page.
WalkResult WalkOgg(std::span<const uint8_t> bytes);
