#include "content/ContentFormat.h"

#include <string>

namespace {
struct Named {
  std::string_view key;
  ContentFormat format;
};

constexpr Named kExtensions[] = {
    {"jpg", ContentFormat::kJpeg},   {"jpeg", ContentFormat::kJpeg},   {"jpe", ContentFormat::kJpeg},
    {"jfif", ContentFormat::kJpeg},  {"png", ContentFormat::kPng},     {"gif", ContentFormat::kGif},
    {"zip", ContentFormat::kZip},    {"jar", ContentFormat::kZip},     {"apk", ContentFormat::kZip},
    {"epub", ContentFormat::kZip},   {"docx", ContentFormat::kOfficeOpenXml}, {"xlsx", ContentFormat::kOfficeOpenXml},
    {"pptx", ContentFormat::kOfficeOpenXml}, {"odt", ContentFormat::kOpenDocument}, {"ods", ContentFormat::kOpenDocument},
    {"odp", ContentFormat::kOpenDocument}, {"odg", ContentFormat::kOpenDocument}, {"pdf", ContentFormat::kPdf},
    {"wav", ContentFormat::kRiff},   {"avi", ContentFormat::kRiff},    {"webp", ContentFormat::kRiff},
    {"ogg", ContentFormat::kOgg},    {"oga", ContentFormat::kOgg},     {"ogv", ContentFormat::kOgg},
    {"opus", ContentFormat::kOgg},   {"mp3", ContentFormat::kMp3},     {"mp4", ContentFormat::kIsoMedia},
    {"m4a", ContentFormat::kIsoMedia}, {"m4v", ContentFormat::kIsoMedia}, {"mov", ContentFormat::kIsoMedia},
    {"3gp", ContentFormat::kIsoMedia}, {"gz", ContentFormat::kGzip},   {"tgz", ContentFormat::kGzip},
    {"xz", ContentFormat::kXz},      {"txt", ContentFormat::kText},    {"csv", ContentFormat::kText},
    {"log", ContentFormat::kText},   {"md", ContentFormat::kText},     {"ini", ContentFormat::kText},
    {"cfg", ContentFormat::kText},   {"xml", ContentFormat::kText},    {"htm", ContentFormat::kText},
    {"html", ContentFormat::kText},  {"json", ContentFormat::kText},   {"srt", ContentFormat::kText},
};

// MIME types by prefix: the first that starts the type wins.
constexpr Named kMimeTypes[] = {
    {"image/jpeg", ContentFormat::kJpeg},
    {"image/png", ContentFormat::kPng},
    {"image/gif", ContentFormat::kGif},
    {"application/vnd.openxmlformats-officedocument.", ContentFormat::kOfficeOpenXml},
    {"application/vnd.oasis.opendocument.", ContentFormat::kOpenDocument},
    {"application/zip", ContentFormat::kZip},
    {"application/java-archive", ContentFormat::kZip},
    {"application/epub+zip", ContentFormat::kZip},
    {"application/pdf", ContentFormat::kPdf},
    {"audio/x-wav", ContentFormat::kRiff},
    {"audio/wav", ContentFormat::kRiff},
    {"video/x-msvideo", ContentFormat::kRiff},
    {"image/webp", ContentFormat::kRiff},
    {"audio/ogg", ContentFormat::kOgg},
    {"video/ogg", ContentFormat::kOgg},
    {"application/ogg", ContentFormat::kOgg},
    {"audio/mpeg", ContentFormat::kMp3},
    {"video/mp4", ContentFormat::kIsoMedia},
    {"video/quicktime", ContentFormat::kIsoMedia},
    {"audio/x-m4a", ContentFormat::kIsoMedia},
    {"video/3gpp", ContentFormat::kIsoMedia},
    {"application/gzip", ContentFormat::kGzip},
    {"application/x-gzip", ContentFormat::kGzip},
    {"application/x-xz", ContentFormat::kXz},
    {"text/", ContentFormat::kText},
};

bool IsZipFamily(ContentFormat f) {
  return f == ContentFormat::kZip || f == ContentFormat::kOfficeOpenXml || f == ContentFormat::kOpenDocument;
}
}  // namespace

ContentFormat FormatOfName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ContentFormat::kUnknown;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const Named& named : kExtensions) {
    if (named.key == extension) return named.format;
  }
  return ContentFormat::kUnknown;
}

ContentFormat FormatOfMimeType(std::string_view mimeType) {
  for (const Named& named : kMimeTypes) {
    if (mimeType.substr(0, named.key.size()) == named.key) return named.format;
  }
  return ContentFormat::kUnknown;
}

const char* FormatName(ContentFormat format) {
  switch (format) {
    case ContentFormat::kJpeg: return "JPEG";
    case ContentFormat::kPng: return "PNG";
    case ContentFormat::kGif: return "GIF";
    case ContentFormat::kZip: return "ZIP";
    case ContentFormat::kOfficeOpenXml: return "Office Open XML";
    case ContentFormat::kOpenDocument: return "OpenDocument";
    case ContentFormat::kPdf: return "PDF";
    case ContentFormat::kRiff: return "RIFF";
    case ContentFormat::kOgg: return "Ogg";
    case ContentFormat::kMp3: return "MP3";
    case ContentFormat::kIsoMedia: return "MP4/MOV";
    case ContentFormat::kGzip: return "gzip";
    case ContentFormat::kXz: return "xz";
    case ContentFormat::kText: return "text";
    case ContentFormat::kUnknown: break;
  }
  return "";
}

bool FormatsAgree(ContentFormat named, ContentFormat found) {
  if (named == found) return true;
  return IsZipFamily(named) && IsZipFamily(found);
}
