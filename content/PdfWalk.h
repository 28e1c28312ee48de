#pragma once

#include <cstdint>
#include <span>

#include "content/WalkFault.h"

// PDF: the "%PDF-" header, "%%EOF" at the end, "startxref" pointing to a cross-reference
// table that parses (or a cross-reference stream object), every in-use entry of each table
// in the /Prev chain pointing to "N G obj" of its own number, and each such object closed
// by "endobj" before the next one starts.
WalkResult WalkPdf(std::span<const uint8_t> bytes);
