#pragma once

#include <cstdint>
#include <string_view>

// The formats the content check knows, each with its own walk.
enum class ContentFormat : uint8_t {
  kUnknown,
  kJpeg,
  kPng,
  kGif,
  kZip,
  kOfficeOpenXml,
  kOpenDocument,
  kPdf,
  kRiff,
  kOgg,
  kMp3,
  kIsoMedia,
  kGzip,
  kXz,
  kText,
};

// The format a file name's extension names (case does not matter); kUnknown for others.
ContentFormat FormatOfName(std::string_view name);
// The format of a MIME type as libmagic gives it; kUnknown for others.
ContentFormat FormatOfMimeType(std::string_view mimeType);
// "JPEG", "PNG", ...; "" for kUnknown.
const char* FormatName(ContentFormat format);
// Whether content of format found may stand under a name of format named: a ZIP archive
// may be an Office Open XML or OpenDocument file, which libmagic does not always tell.
bool FormatsAgree(ContentFormat named, ContentFormat found);
