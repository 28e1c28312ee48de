#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "content/WalkFault.h"

// What a ZIP-based format needs beside the archive itself.
enum class ZipKind : uint8_t {
  kPlain,        // .zip, .jar and the like: the archive alone
  kOfficeOpenXml,  // .docx, .xlsx, .pptx: a member "[Content_Types].xml"
  kOpenDocument,   // .odt, .ods, .odp: a first member "mimetype", stored
};

// ZIP: the end of the central directory (ZIP64 too), every central directory entry against
// its local header (signature, name), and each member's data against its CRC-32 and size,
// inflated with zlib. Members of other methods or encrypted are checked for their place
// alone.
WalkResult WalkZip(std::span<const uint8_t> bytes, ZipKind kind = ZipKind::kPlain);
