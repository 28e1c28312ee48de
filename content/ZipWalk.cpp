#include "content/ZipWalk.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "content/ArchiveMember.h"
#include "content/BigEndian.h"
#include "format/LittleEndian.h"

namespace {
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kEndBytes = 22;
constexpr size_t kLongestComment = 0xFFFF;
constexpr size_t kLocatorBytes = 20;
constexpr size_t kZip64EndBytes = 56;
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr uint32_t kZip64Mark = 0xFFFFFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;

struct CentralDirectory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
  uint64_t endAt = 0;  // where the end record (or the ZIP64 one) stands
};

// The end of central directory record, searched back from the end over the longest
// comment it may have.
WalkResult FindCentralDirectory(std::span<const uint8_t> bytes, CentralDirectory& cd) {
  if (bytes.size() < kEndBytes) return FaultAt(bytes.size(), "too short for a ZIP end record");
  const size_t lowest = bytes.size() - kEndBytes > kLongestComment ? bytes.size() - kEndBytes - kLongestComment : 0;
  for (size_t at = bytes.size() - kEndBytes + 1; at-- > lowest;) {
    if (le32(bytes, at) != kEndSignature) continue;
    cd.endAt = at;
    cd.entries = le16(bytes, at + 10);
    cd.size = le32(bytes, at + 12);
    cd.offset = le32(bytes, at + 16);
    if (cd.offset == kZip64Mark || cd.size == kZip64Mark || cd.entries == 0xFFFF) {
      if (at < kLocatorBytes || le32(bytes, at - kLocatorBytes) != kZip64LocatorSignature) {
        return FaultAt(at, "a ZIP64 end record without its locator");
      }
      const uint64_t end64 = le64(bytes, at - kLocatorBytes + 8);
      if (!Holds(bytes, end64, kZip64EndBytes) || le32(bytes, end64) != kZip64EndSignature) {
        return FaultAt(at - kLocatorBytes, "the ZIP64 locator points to no ZIP64 end record");
      }
      cd.endAt = end64;
      cd.entries = le64(bytes, end64 + 32);
      cd.size = le64(bytes, end64 + 40);
      cd.offset = le64(bytes, end64 + 48);
    }
    if (at + kEndBytes + le16(bytes, at + 20) != bytes.size()) {
      return FaultAt(at, "the ZIP end record does not end the file");
    }
    if (cd.offset > cd.endAt || cd.endAt - cd.offset != cd.size) {
      return FaultAt(at, "the central directory does not end where the end record stands");
    }
    return std::nullopt;
  }
  return FaultAt(bytes.size() - kEndBytes, "no ZIP end of central directory record");
}

// The ZIP64 sizes and offset of a central entry's extra field replace the 32-bit fields
// that are marked FFFFFFFFh, in their order.
void ApplyZip64Extra(std::span<const uint8_t> extra, uint64_t& size, uint64_t& compressed, uint64_t& local) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t id = le16(extra, at);
    const uint16_t length = le16(extra, at + 2);
    const auto field = extra.subspan(at + 4, std::min<size_t>(length, extra.size() - at - 4));
    if (id == kZip64ExtraId) {
      size_t next = 0;
      for (uint64_t* value : {&size, &compressed, &local}) {
        if (*value != kZip64Mark) continue;
        if (next + 8 > field.size()) break;
        *value = le64(field, next);
        next += 8;
      }
      return;
    }
    at += 4 + length;
  }
}

struct Member {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t local = 0;
  std::span<const uint8_t> name;
};

// One member: its local header against the central entry, then its data.
WalkResult CheckMember(std::span<const uint8_t> bytes, const Member& m, uint64_t limit) {
  if (!Holds(bytes, m.local, kLocalBytes) || le32(bytes, m.local) != kLocalSignature) {
    return FaultAt(std::min<uint64_t>(m.local, bytes.size()), "a central directory entry points to no local header");
  }
  const uint16_t nameLength = le16(bytes, m.local + 26);
  const uint16_t extraLength = le16(bytes, m.local + 28);
  const uint64_t nameAt = m.local + kLocalBytes;
  if (nameLength != m.name.size() || !Holds(bytes, nameAt, nameLength) ||
      std::memcmp(bytes.data() + nameAt, m.name.data(), nameLength) != 0) {
    return FaultAt(m.local, "a local header's name differs from its central directory entry");
  }
  const uint64_t dataAt = nameAt + nameLength + extraLength;
  if (dataAt > limit || limit - dataAt < m.compressed) {
    return FaultAt(m.local, "a member's data runs into the central directory");
  }
  const auto data = bytes.subspan(dataAt, m.compressed);
  if ((m.flags & kFlagEncrypted) != 0) return std::nullopt;
  if (m.method == kMethodStored) return CheckStoredMember(data, dataAt, m.crc, m.size);
  if (m.method == kMethodDeflated) return CheckDeflatedMember(data, dataAt, m.crc, m.size);
  return std::nullopt;
}

bool NameIs(std::span<const uint8_t> name, std::string_view wanted) {
  return name.size() == wanted.size() && std::memcmp(name.data(), wanted.data(), wanted.size()) == 0;
}
}  // namespace

WalkResult WalkZip(std::span<const uint8_t> bytes, ZipKind kind) {
  if (bytes.size() < 4 || le32(bytes, 0) != kLocalSignature) return FaultAt(0, "no ZIP local header at the start");
  CentralDirectory cd;
  if (WalkResult fault = FindCentralDirectory(bytes, cd); fault) return fault;
  uint64_t at = cd.offset;
  bool contentTypes = false;
  for (uint64_t i = 0; i < cd.entries; ++i) {
    if (!Holds(bytes, at, kCentralBytes) || at + kCentralBytes > cd.endAt || le32(bytes, at) != kCentralSignature) {
      return FaultAt(at, "a central directory entry was expected");
    }
    Member m;
    m.flags = le16(bytes, at + 8);
    m.method = le16(bytes, at + 10);
    m.crc = le32(bytes, at + 16);
    m.compressed = le32(bytes, at + 20);
    m.size = le32(bytes, at + 24);
    const uint16_t nameLength = le16(bytes, at + 28);
    const uint16_t extraLength = le16(bytes, at + 30);
    const uint16_t commentLength = le16(bytes, at + 32);
    m.local = le32(bytes, at + 42);
    const uint64_t next = at + kCentralBytes + nameLength + extraLength + commentLength;
    if (next > cd.endAt) return FaultAt(at, "a central directory entry runs past the directory");
    m.name = bytes.subspan(at + kCentralBytes, nameLength);
    ApplyZip64Extra(bytes.subspan(at + kCentralBytes + nameLength, extraLength), m.size, m.compressed, m.local);
    if (kind == ZipKind::kOpenDocument && i == 0 && (!NameIs(m.name, "mimetype") || m.method != kMethodStored)) {
      return FaultAt(at, "an OpenDocument file whose first member is not a stored \"mimetype\"");
    }
    contentTypes = contentTypes || NameIs(m.name, "[Content_Types].xml");
    if (WalkResult fault = CheckMember(bytes, m, cd.offset); fault) return fault;
    at = next;
  }
  if (at != cd.endAt) return FaultAt(at, "the central directory holds more than its entries");
  if (kind == ZipKind::kOfficeOpenXml && !contentTypes) {
    return FaultAt(cd.offset, "an Office Open XML file without \"[Content_Types].xml\"");
  }
  return std::nullopt;
}
