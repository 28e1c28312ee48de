#include "content/PdfWalk.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "content/BigEndian.h"

namespace {
constexpr std::string_view kHeader = "%PDF-";
constexpr std::string_view kEof = "%%EOF";
constexpr std::string_view kStartXref = "startxref";
constexpr size_t kTailBytes = 1024;  // where "%%EOF" and "startxref" are looked for
constexpr size_t kHeaderWindow = 1024;
constexpr size_t kXrefEntryBytes = 20;
constexpr size_t kLongestPrevChain = 64;
constexpr size_t kLongestNumber = 20;

bool IsSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

std::string_view Text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void SkipSpace(std::span<const uint8_t> bytes, size_t& at) {
  while (at < bytes.size() && IsSpace(bytes[at])) ++at;
}

// A decimal number at at (after white space): false when there is none.
bool ReadNumber(std::span<const uint8_t> bytes, size_t& at, uint64_t& value) {
  SkipSpace(bytes, at);
  const size_t start = at;
  value = 0;
  while (at < bytes.size() && IsDigit(bytes[at]) && at - start < kLongestNumber) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  return at > start;
}

bool HasWordAt(std::span<const uint8_t> bytes, size_t at, std::string_view word) {
  return Holds(bytes, at, word.size()) && Text(bytes).substr(at, word.size()) == word;
}

// "N G obj" at at, N the object number wanted.
bool ObjectHeaderAt(std::span<const uint8_t> bytes, size_t at, uint64_t number) {
  uint64_t n = 0;
  uint64_t generation = 0;
  if (!ReadNumber(bytes, at, n) || n != number || !ReadNumber(bytes, at, generation)) return false;
  SkipSpace(bytes, at);
  return HasWordAt(bytes, at, "obj");
}

struct XrefTable {
  std::vector<std::pair<uint64_t, uint64_t>> objects;  // offset and number of in-use entries
  std::optional<uint64_t> prev;
};

// A classic table at at ("xref", subsections of 20-byte entries, "trailer" and its
// dictionary) or a cross-reference stream object, whose entries are not read.
WalkResult ParseXref(std::span<const uint8_t> bytes, size_t at, XrefTable& table) {
  if (!HasWordAt(bytes, at, "xref")) {
    uint64_t n = 0;
    size_t probe = at;
    if (ReadNumber(bytes, probe, n) && ObjectHeaderAt(bytes, at, n)) return std::nullopt;
    return FaultAt(at, "startxref points to neither \"xref\" nor a cross-reference stream");
  }
  at += 4;
  for (;;) {
    SkipSpace(bytes, at);
    if (HasWordAt(bytes, at, "trailer")) break;
    uint64_t first = 0;
    uint64_t count = 0;
    const size_t sectionAt = at;
    if (!ReadNumber(bytes, at, first) || !ReadNumber(bytes, at, count)) {
      return FaultAt(sectionAt, "a cross-reference subsection that does not parse");
    }
    SkipSpace(bytes, at);
    if (count > (bytes.size() - std::min(at, bytes.size())) / kXrefEntryBytes) {
      return FaultAt(sectionAt, "a cross-reference subsection runs past the end of the file");
    }
    for (uint64_t i = 0; i < count; ++i, at += kXrefEntryBytes) {
      const auto entry = bytes.subspan(at, kXrefEntryBytes);
      const uint8_t type = entry[17];
      if (!IsDigit(entry[0]) || entry[10] != ' ' || entry[16] != ' ' || (type != 'n' && type != 'f')) {
        return FaultAt(at, "a cross-reference entry that does not parse");
      }
      size_t digits = 0;
      uint64_t offset = 0;
      ReadNumber(entry, digits, offset);
      if (type == 'n') table.objects.emplace_back(offset, first + i);
    }
  }
  const size_t trailerEnd = std::min(bytes.size(), at + kTailBytes * 4);
  const std::string_view trailer = Text(bytes).substr(at, trailerEnd - at);
  if (const size_t prev = trailer.find("/Prev"); prev != std::string_view::npos) {
    size_t from = at + prev + 5;
    uint64_t value = 0;
    if (ReadNumber(bytes, from, value)) table.prev = value;
  }
  return std::nullopt;
}

// Every in-use object where its table says, each closed before the next object begins.
WalkResult CheckObjects(std::span<const uint8_t> bytes, std::vector<std::pair<uint64_t, uint64_t>>& objects,
                        size_t xrefAt) {
  std::sort(objects.begin(), objects.end());
  for (size_t i = 0; i < objects.size(); ++i) {
    const auto [offset, number] = objects[i];
    if (offset >= bytes.size()) return FaultAt(bytes.size(), "an object lies past the end of the file");
    if (!ObjectHeaderAt(bytes, offset, number)) return FaultAt(offset, "an object is not where its table says");
    const uint64_t end = i + 1 < objects.size() ? objects[i + 1].first : std::max<uint64_t>(xrefAt, offset);
    const std::string_view body = Text(bytes).substr(offset, end - offset);
    if (body.find("endobj") == std::string_view::npos) return FaultAt(offset, "an object without \"endobj\"");
  }
  return std::nullopt;
}
}  // namespace

WalkResult WalkPdf(std::span<const uint8_t> bytes) {
  const std::string_view text = Text(bytes);
  if (text.substr(0, kHeaderWindow).find(kHeader) == std::string_view::npos) return FaultAt(0, "no \"%PDF-\" header");
  const size_t tailAt = bytes.size() > kTailBytes ? bytes.size() - kTailBytes : 0;
  const size_t eof = text.rfind(kEof);
  if (eof == std::string_view::npos || eof < tailAt) return FaultAt(tailAt, "no \"%%EOF\" at the end of the file");
  for (size_t at = eof + kEof.size(); at < bytes.size(); ++at) {
    if (!IsSpace(bytes[at])) return FaultAt(at, "bytes after the last \"%%EOF\"");
  }
  const size_t startxref = text.rfind(kStartXref, eof);
  if (startxref == std::string_view::npos || startxref < (eof > kTailBytes ? eof - kTailBytes : 0)) {
    return FaultAt(tailAt, "no \"startxref\" in front of \"%%EOF\"");
  }
  size_t at = startxref + kStartXref.size();
  uint64_t xref = 0;
  if (!ReadNumber(bytes, at, xref) || xref >= bytes.size()) {
    return FaultAt(startxref, "startxref gives no offset inside the file");
  }
  std::vector<std::pair<uint64_t, uint64_t>> objects;
  std::set<uint64_t> seen;
  std::optional<uint64_t> next = xref;
  while (next && seen.size() < kLongestPrevChain && seen.insert(*next).second) {
    if (*next >= bytes.size()) return FaultAt(bytes.size(), "a /Prev offset past the end of the file");
    XrefTable table;
    if (WalkResult fault = ParseXref(bytes, static_cast<size_t>(*next), table); fault) return fault;
    objects.insert(objects.end(), table.objects.begin(), table.objects.end());
    next = table.prev;
  }
  return CheckObjects(bytes, objects, static_cast<size_t>(xref));
}
