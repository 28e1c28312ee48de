#include "content/ContentCheck.h"

#include <string>

#include "content/ContentFormat.h"
#include "content/ContentLibraries.h"
#include "content/GifWalk.h"
#include "content/GzipWalk.h"
#include "content/IsoMediaWalk.h"
#include "content/JpegWalk.h"
#include "content/Mp3Walk.h"
#include "content/OggWalk.h"
#include "content/PdfWalk.h"
#include "content/PngWalk.h"
#include "content/RiffWalk.h"
#include "content/TextWalk.h"
#include "content/XzWalk.h"
#include "content/ZipWalk.h"

namespace {
WalkResult Walk(ContentFormat format, std::span<const uint8_t> bytes) {
  switch (format) {
    case ContentFormat::kJpeg: return WalkJpeg(bytes);
    case ContentFormat::kPng: return WalkPng(bytes);
    case ContentFormat::kGif: return WalkGif(bytes);
    case ContentFormat::kZip: return WalkZip(bytes, ZipKind::kPlain);
    case ContentFormat::kOfficeOpenXml: return WalkZip(bytes, ZipKind::kOfficeOpenXml);
    case ContentFormat::kOpenDocument: return WalkZip(bytes, ZipKind::kOpenDocument);
    case ContentFormat::kPdf: return WalkPdf(bytes);
    case ContentFormat::kRiff: return WalkRiff(bytes);
    case ContentFormat::kOgg: return WalkOgg(bytes);
    case ContentFormat::kMp3: return WalkMp3(bytes);
    case ContentFormat::kIsoMedia: return WalkIsoMedia(bytes);
    case ContentFormat::kGzip: return WalkGzip(bytes);
    case ContentFormat::kXz: return WalkXz(bytes);
    case ContentFormat::kText: return WalkText(bytes);
    case ContentFormat::kUnknown: break;
  }
  return std::nullopt;
}

bool StartsAsUtf16(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

// The library a format's check needs and the process could not load, or null.
const char* MissingLibrary(ContentFormat format) {
  const ContentLibraries& libraries = ContentLibraries::Get();
  switch (format) {
    case ContentFormat::kPng:
    case ContentFormat::kZip:
    case ContentFormat::kOfficeOpenXml:
    case ContentFormat::kOpenDocument:
    case ContentFormat::kGzip: return libraries.HasZlib() ? nullptr : "zlib (libz.so.1) is not installed";
    case ContentFormat::kXz: return libraries.HasLzma() ? nullptr : "liblzma (liblzma.so.5) is not installed";
    default: return nullptr;
  }
}

ContentVerdict NotChecked(std::string why) {
  ContentVerdict verdict;
  verdict.what = std::move(why);
  return verdict;
}
}  // namespace

ContentVerdict ContentCheck::Check(ContentSource& source, std::string_view name) {
  const uint64_t size = source.Size();
  if (size > kLargestChecked) return NotChecked("larger than the content check takes");
  buffer_.resize(static_cast<size_t>(size));
  if (!source.Read(0, buffer_)) return NotChecked("its bytes could not be read");
  ContentVerdict verdict = CheckBytes(buffer_, name);
  // A large file's buffer is not kept for the next one.
  if (buffer_.capacity() > (size_t{64} << 20)) std::vector<uint8_t>().swap(buffer_);
  return verdict;
}

ContentVerdict ContentCheck::CheckBytes(std::span<const uint8_t> bytes, std::string_view name) {
  const ContentFormat named = FormatOfName(name);
  const std::string mimeType = magic_.Of(bytes);
  const ContentFormat found = FormatOfMimeType(mimeType);
  ContentVerdict verdict;
  const ContentFormat format = named != ContentFormat::kUnknown ? named : found;
  verdict.format = FormatName(format);
  if (format == ContentFormat::kUnknown) {
    return NotChecked(mimeType.empty() ? "format not known" : "no check for " + mimeType);
  }
  if (const char* missing = MissingLibrary(format); missing != nullptr) {
    verdict.what = missing;
    return verdict;
  }
  if (format == ContentFormat::kText && StartsAsUtf16(bytes)) {
    verdict.what = "UTF-16 text is not checked";
    return verdict;
  }
  // Content of another known format under this name: the file's own bytes are gone from
  // its start.
  if (named != ContentFormat::kUnknown && found != ContentFormat::kUnknown && !FormatsAgree(named, found)) {
    verdict.state = ContentState::kDamaged;
    verdict.what = "the content is " + mimeType + ", not the " + FormatName(named) + " its name says";
    return verdict;
  }
  if (const WalkResult fault = Walk(format, bytes); fault) {
    verdict.state = ContentState::kDamaged;
    verdict.offset = fault->offset;
    verdict.what = fault->what;
    return verdict;
  }
  verdict.state = ContentState::kIntact;
  return verdict;
}
