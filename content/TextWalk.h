#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// Text: no NUL and no control character other than tab, line feed, vertical tab, form
// feed, carriage return, escape and a final Ctrl-Z; and either valid UTF-8 throughout, or,
// where no UTF-8 sequence occurs at all, a single-byte code page. A UTF-8 byte order mark
// is taken; text in UTF-16 is not checked here.
WalkResult WalkText(std::span<const uint8_t> bytes);
