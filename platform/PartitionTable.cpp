#include "platform/PartitionTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "format/BootSector.h"
#include "format/ExFatBootSector.h"
#include "platform/Crc32.h"
#include "format/LittleEndian.h"

namespace {

// Master and extended boot records.
constexpr size_t kMbrEntriesOffset = 446;
constexpr size_t kMbrEntrySize = 16;
constexpr size_t kMbrEntryCount = 4;
constexpr size_t kMbrSignatureOffset = 510;
constexpr uint16_t kMbrSignature = 0xAA55;
constexpr size_t kEntryStatusOffset = 0;
constexpr size_t kEntryTypeOffset = 4;
constexpr size_t kEntryFirstSectorOffset = 8;
constexpr size_t kEntrySectorCountOffset = 12;
constexpr uint8_t kStatusInactive = 0x00;
constexpr uint8_t kStatusActive = 0x80;
constexpr uint8_t kTypeEmpty = 0x00;
constexpr uint8_t kTypeGptProtective = 0xEE;
constexpr uint8_t kTypeExFatOrNtfs = 0x07;  // exFAT shares its type with NTFS: the boot sector decides
constexpr int kFirstLogicalNumber = 5;

// GPT header and entries.
constexpr std::array<uint8_t, 8> kGptSignature = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
constexpr size_t kGptHeaderSizeOffset = 12;
constexpr size_t kGptHeaderCrcOffset = 16;
constexpr size_t kGptMyLbaOffset = 24;
constexpr size_t kGptEntriesLbaOffset = 72;
constexpr size_t kGptEntryCountOffset = 80;
constexpr size_t kGptEntrySizeOffset = 84;
constexpr size_t kGptEntriesCrcOffset = 88;
// A header this long covers the last field read here, the entries' checksum at bytes 88 to 91, so
// the header checksum takes it in.
constexpr uint32_t kGptMinHeaderSize = 92;
constexpr uint32_t kGptMinEntrySize = 128;
constexpr uint64_t kGptMaxEntryBytes = 1u << 20;
constexpr size_t kGptEntryTypeOffset = 0;
constexpr size_t kGptGuidSize = 16;
constexpr size_t kGptEntryFirstLbaOffset = 32;
constexpr size_t kGptEntryLastLbaOffset = 40;
constexpr uint64_t kGptHeaderLba = 1;
// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 as stored (first three fields little-endian).
constexpr std::array<uint8_t, kGptGuidSize> kBasicDataGuid = {
    0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
    0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
constexpr uint32_t kSmallSector = 512;
constexpr uint32_t kLargeSector = 4096;

using Sector = std::array<uint8_t, MBR_SECTOR_SIZE>;

class TableReader {
 public:
  TableReader(uint64_t imageSize, uint32_t mbrSectorSize, const ImageReader& read)
      : imageSize_(imageSize), mbrSectorSize_(mbrSectorSize), read_(read) {}

  PartitionLayout Read() {
    Sector first{};
    if (!ReadAt(0, first)) return layout_;
    if (LooksLikeFatBootSector(first) || LooksLikeExFatBootSector(first)) {
      layout_.scheme = PartitionScheme::kBareVolume;
      layout_.fatVolumes.push_back({0, imageSize_, 0});
      return layout_;
    }
    if (!IsValidBootRecord(first)) return layout_;
    if (HasEntryOfType(first, kTypeGptProtective)) {
      const uint32_t other = mbrSectorSize_ == kLargeSector ? kSmallSector : kLargeSector;
      if (ReadGpt(mbrSectorSize_) || ReadGpt(other)) {
        layout_.scheme = PartitionScheme::kGpt;
        return layout_;
      }
    }
    layout_.scheme = PartitionScheme::kMbr;
    ReadMbr(first);
    return layout_;
  }

 private:
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > imageSize_ || imageSize_ - offset < out.size()) return false;
    return read_(offset, out);
  }

  static std::span<const uint8_t> Entry(const Sector& record, size_t index) {
    return std::span<const uint8_t>(record).subspan(kMbrEntriesOffset + index * kMbrEntrySize,
                                                    kMbrEntrySize);
  }

  // A partition of type typeof whose first sector starts at firstSector holds a volume
  // of ours: a FAT type, or the exFAT/NTFS type with an exFAT boot sector.
  bool HoldsOurVolume(uint8_t type, uint64_t firstSector) const {
    if (IsFatPartitionType(type)) return true;
    if (type != kTypeExFatOrNtfs || firstSector > imageSize_ / mbrSectorSize_) return false;
    Sector boot{};
    return ReadAt(firstSector * mbrSectorSize_, boot) && LooksLikeExFatBootSector(boot);
  }

  static bool HasSignature(const Sector& record) {
    return le16(record, kMbrSignatureOffset) == kMbrSignature;
  }

  // A partition table: the signature, every status byte 00h or 80h, one entry in use.
  static bool IsValidBootRecord(const Sector& record) {
    if (!HasSignature(record)) return false;
    bool anyUsed = false;
    for (size_t i = 0; i < kMbrEntryCount; ++i) {
      const auto entry = Entry(record, i);
      const uint8_t status = le8(entry, kEntryStatusOffset);
      if (status != kStatusInactive && status != kStatusActive) return false;
      anyUsed = anyUsed || le8(entry, kEntryTypeOffset) != kTypeEmpty;
    }
    return anyUsed;
  }

  static bool HasEntryOfType(const Sector& record, uint8_t type) {
    for (size_t i = 0; i < kMbrEntryCount; ++i) {
      if (le8(Entry(record, i), kEntryTypeOffset) == type) return true;
    }
    return false;
  }

  // Adds an extent given in units of unitSize; false when it lies outside the image.
  bool AddExtent(uint64_t firstUnit, uint64_t unitCount, uint64_t unitSize, int number) {
    // Checking the unit number against the quotient first keeps the multiplication below from
    // overflowing.
    if (unitCount == 0 || firstUnit > imageSize_ / unitSize) return false;
    const uint64_t offset = firstUnit * unitSize;
    if (offset >= imageSize_) return false;
    const uint64_t room = imageSize_ - offset;
    // An extent running past the image is cut to the room left. With 1000000 bytes, 512-byte units
    // and a start at unit 63, the room is 967744: 1890 units give 967680, while 2000 exceed 967744
    // / 512 = 1890 and give 967744.
    const uint64_t length = unitCount > room / unitSize ? room : unitCount * unitSize;
    layout_.fatVolumes.push_back({offset, length, number});
    return true;
  }

  void ReadMbr(const Sector& mbr) {
    for (size_t i = 0; i < kMbrEntryCount; ++i) {
      const auto entry = Entry(mbr, i);
      const uint8_t type = le8(entry, kEntryTypeOffset);
      if (HoldsOurVolume(type, le32(entry, kEntryFirstSectorOffset))) {
        AddExtent(le32(entry, kEntryFirstSectorOffset), le32(entry, kEntrySectorCountOffset),
                  mbrSectorSize_, static_cast<int>(i) + 1);
      }
    }
    for (size_t i = 0; i < kMbrEntryCount; ++i) {
      const auto entry = Entry(mbr, i);
      if (IsExtendedPartitionType(le8(entry, kEntryTypeOffset))) {
        ReadLogicalChain(le32(entry, kEntryFirstSectorOffset));
      }
    }
  }

  // Each extended boot record holds one logical partition (its start relative to that
  // record) and the link to the next record (relative to the extended partition's start).
  void ReadLogicalChain(uint64_t extendedStart) {
    uint64_t recordSector = extendedStart;
    while (logicalCount_ < MAX_LOGICAL_PARTITIONS) {
      if (!visitedRecords_.insert(recordSector).second) return;
      if (recordSector > imageSize_ / mbrSectorSize_) return;
      Sector record{};
      if (!ReadAt(recordSector * mbrSectorSize_, record) || !HasSignature(record)) return;
      const int number = kFirstLogicalNumber + logicalCount_;
      ++logicalCount_;
      const auto logical = Entry(record, 0);
      if (HoldsOurVolume(le8(logical, kEntryTypeOffset), recordSector + le32(logical, kEntryFirstSectorOffset))) {
        AddExtent(recordSector + le32(logical, kEntryFirstSectorOffset),
                  le32(logical, kEntrySectorCountOffset), mbrSectorSize_, number);
      }
      const auto link = Entry(record, 1);
      if (!IsExtendedPartitionType(le8(link, kEntryTypeOffset))) return;
      const uint32_t next = le32(link, kEntryFirstSectorOffset);
      if (next == 0) return;
      recordSector = extendedStart + next;
    }
  }

  bool ReadGpt(uint32_t sectorSize) {
    std::vector<uint8_t> header(sectorSize);
    if (!ReadAt(kGptHeaderLba * sectorSize, header)) return false;
    if (!std::equal(kGptSignature.begin(), kGptSignature.end(), header.begin())) return false;
    const uint32_t headerSize = le32(header, kGptHeaderSizeOffset);
    if (headerSize < kGptMinHeaderSize || headerSize > sectorSize) return false;
    if (le64(header, kGptMyLbaOffset) != kGptHeaderLba) return false;
    const uint32_t headerCrc = le32(header, kGptHeaderCrcOffset);
    std::fill_n(header.begin() + kGptHeaderCrcOffset, sizeof(uint32_t), uint8_t{0});
    if (Crc32(std::span<const uint8_t>(header).first(headerSize)) != headerCrc) return false;

    const uint64_t entriesLba = le64(header, kGptEntriesLbaOffset);
    const uint32_t entryCount = le32(header, kGptEntryCountOffset);
    const uint32_t entrySize = le32(header, kGptEntrySizeOffset);
    if (entrySize < kGptMinEntrySize || entrySize % 8 != 0) return false;
    const uint64_t entryBytes = uint64_t{entryCount} * entrySize;
    if (entryBytes > kGptMaxEntryBytes || entriesLba > imageSize_ / sectorSize) return false;
    std::vector<uint8_t> entries(static_cast<size_t>(entryBytes));
    if (!ReadAt(entriesLba * sectorSize, entries)) return false;
    if (Crc32(entries) != le32(header, kGptEntriesCrcOffset)) return false;

    for (uint32_t i = 0; i < entryCount; ++i) {
      const auto entry = std::span<const uint8_t>(entries).subspan(size_t{i} * entrySize, entrySize);
      const auto type = entry.subspan(kGptEntryTypeOffset, kGptGuidSize);
      if (!std::equal(type.begin(), type.end(), kBasicDataGuid.begin())) continue;
      const uint64_t firstLba = le64(entry, kGptEntryFirstLbaOffset);
      const uint64_t lastLba = le64(entry, kGptEntryLastLbaOffset);
      if (lastLba < firstLba || firstLba > imageSize_ / sectorSize) continue;
      Sector boot{};
      if (!ReadAt(firstLba * sectorSize, boot) || (!LooksLikeFatBootSector(boot) && !LooksLikeExFatBootSector(boot))) {
        continue;
      }
      AddExtent(firstLba, lastLba - firstLba + 1, sectorSize, static_cast<int>(i) + 1);
    }
    return true;
  }

  uint64_t imageSize_;
  uint32_t mbrSectorSize_;
  const ImageReader& read_;
  PartitionLayout layout_;
  std::set<uint64_t> visitedRecords_;
  int logicalCount_ = 0;
};

}  // namespace

bool IsFatPartitionType(uint8_t type) {
  switch (type) {
    // The second row is the first with 10h added, the hidden forms of the same types.
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
    case 0x11: case 0x14: case 0x16: case 0x1B: case 0x1C: case 0x1E:
      return true;
    default:
      return false;
  }
}

bool IsExtendedPartitionType(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

PartitionLayout ReadPartitionTable(uint64_t imageSize, uint32_t mbrSectorSize,
                                   const ImageReader& read) {
  // Raising a too small size also keeps zero from becoming a divisor in the extent arithmetic.
  if (mbrSectorSize < MBR_SECTOR_SIZE) mbrSectorSize = MBR_SECTOR_SIZE;
  return TableReader(imageSize, mbrSectorSize, read).Read();
}

PartitionLayout ReadPartitionTable(std::span<const uint8_t> image, uint32_t mbrSectorSize) {
  const ImageReader fromMemory = [image](uint64_t offset, std::span<uint8_t> out) {
    if (offset > image.size() || image.size() - offset < out.size()) return false;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  return ReadPartitionTable(image.size(), mbrSectorSize, fromMemory);
}
