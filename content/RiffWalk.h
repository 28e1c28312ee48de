#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// RIFF (WAV, AVI): the form's size against the file, and every chunk inside it, LIST
// chunks included, each padded to an even length, covering the form exactly.
WalkResult WalkRiff(std::span<const uint8_t> bytes);
