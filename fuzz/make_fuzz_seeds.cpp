// Writes the fuzz seeds into DIR/volume, DIR/name and DIR/partition (DIR/content is made
// empty: the content check's seeds are files of the committed corpus): volume images made by
// the image builder (FAT12, FAT16 and FAT32 with 512- and 4096-byte sectors, with deleted
// files, deleted directories and long names) cut after their first directory clusters,
// the directory slots of those images, and small MBR and GPT disks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fixtures/ExFatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "platform/Crc32.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDirectoryClustersKept = 24;  // data clusters kept after the FATs and root
constexpr uint32_t kPartitionStart = 63;
constexpr uint32_t kPartitionedVolumeSectors = 128;  // small enough to be stored whole
constexpr size_t kMbrTable = 446;
constexpr size_t kMbrEntrySize = 16;
constexpr uint32_t kGptEntryCount = 128;
constexpr uint32_t kGptEntryBytes = 128;
constexpr std::array<uint8_t, 16> kBasicDataType = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                                    0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

bool WriteSeed(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void Store(std::span<uint8_t> bytes, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width && offset + i < bytes.size(); ++i) {
    bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}


// A volume with live and deleted files, long names, a deleted directory tree, a deleted
// directory inside a live one and a fragmented deleted file.
std::optional<FatImageBuilder> Populated(const FatImageLayout& layout) {
  FatImageBuilder b(layout);
  if (!b.valid()) return std::nullopt;
  const auto root = b.Root();
  const auto live = b.MakeDirectory(root, "LIVE");
  const auto old = b.MakeDirectory(root, "Old Folder");
  if (!live || !old) return std::nullopt;
  const auto inner = b.MakeDirectory(*old, "Inner directory");
  if (!inner) return std::nullopt;
  b.AddFile(root, "KEEP.TXT", "kept file\n");
  const auto longName = b.AddFile(root, "A long file name.txt", std::string(3000, 'L'));
  const auto plain = b.AddFile(root, "DELETED.BIN", std::string(700, 'D'));
  b.AddFile(*old, "report.doc", std::string(1500, 'R'));
  b.AddFile(*inner, "deep.txt", "deep\n");
  const auto gone = b.AddFile(*live, "Gone file.dat", std::string(5000, 'G'));
  const auto goneDir = b.MakeDirectory(*live, "SUBDIR");
  if (goneDir) b.AddFile(*goneDir, "IN.TXT", "in\n");
  if (longName) b.Delete(root, longName->slotIndex);
  if (plain) b.Delete(root, plain->slotIndex);
  if (gone) b.Delete(*live, gone->slotIndex);
  if (goneDir) b.DeleteTree(*live, goneDir->slotIndex);
  b.DeleteTree(root, old->slotIndex);
  return b;
}

// The image up to its first data clusters: the sparse mapping of the fuzzer supplies zeros
// for the rest.
std::vector<uint8_t> Cut(const FatImageBuilder& b) {
  std::vector<uint8_t> image = b.Build();
  const uint64_t keep = (uint64_t{b.firstDataSector()} + uint64_t{kDirectoryClustersKept} * b.layout().sectorsPerCluster) *
                        b.layout().bytesPerSector;
  image.resize(static_cast<size_t>(std::min<uint64_t>(keep, image.size())));
  return image;
}

// An exFAT volume with the same kinds of content: a deleted file with a long name, a
// deleted directory tree, a set across a cluster boundary, a fragmented file whose chain
// the FAT holds, one written only partly. Cut after its first clusters like the FAT ones.
std::optional<std::vector<uint8_t>> ExFatPopulated(const ExFatImageLayout& layout, bool breakMainBoot) {
  ExFatImageBuilder b(layout);
  if (!b.valid()) return std::nullopt;
  const uint32_t root = b.Root();
  b.AddFile(root, "keep.txt", "kept file\n");
  const auto longName = b.AddFile(root, "A long file name of more than thirty characters.txt", std::string(3000, 'L'));
  const auto old = b.MakeDirectory(root, "Old Folder", 2);
  if (!longName || !old) return std::nullopt;
  b.SkipTo(*old, static_cast<uint32_t>(b.bytesPerCluster() / ExFatImageBuilder::kEntrySize - 2));
  const auto across = b.AddFile(*old, "across the cluster boundary.doc", std::string(1500, 'R'));
  ExFatImageBuilder::FileOptions chained;
  chained.noFatChain = false;
  const auto fragmented = b.AddFile(*old, "fragmented.bin", std::string(3 * b.bytesPerCluster(), 'F'), chained);
  ExFatImageBuilder::FileOptions partly;
  partly.validDataLength = 100;
  const auto part = b.AddFile(root, "partly written.dat", std::string(2000, 'P'), partly);
  if (longName) b.Delete(root, longName->entryIndex);
  if (across) b.Delete(*old, across->entryIndex);
  if (fragmented) b.Delete(*old, fragmented->entryIndex);
  if (part) b.Delete(root, part->entryIndex);
  b.Delete(root, longName->entryIndex + longName->secondaryCount + 1);  // "Old Folder"'s set
  if (breakMainBoot) {
    const uint8_t noise[] = {0x42};
    b.PokeBoot(120, noise);
  }
  std::vector<uint8_t> image = b.Build();
  const uint64_t keep = (uint64_t{b.clusterHeapOffset()} + kDirectoryClustersKept) * b.bytesPerSector() +
                        uint64_t{kDirectoryClustersKept} * b.bytesPerCluster();
  image.resize(static_cast<size_t>(std::min<uint64_t>(keep, image.size())));
  return image;
}

struct ExFatSeed {
  const char* name;
  ExFatImageLayout layout;
  bool breakMainBoot;
};

std::vector<ExFatSeed> ExFatSeeds() {
  ExFatImageLayout big;
  big.bytesPerSectorShift = 12;
  ExFatImageLayout clusters4k;
  clusters4k.sectorsPerClusterShift = 3;
  ExFatImageLayout twoFats;
  twoFats.fatCount = 2;
  twoFats.volumeFlags = 0x0001;  // the second FAT and bitmap are active
  return {
      {"exfat-512", ExFatImageLayout{}, false},
      {"exfat-4096", big, false},
      {"exfat-cluster-4096", clusters4k, false},
      {"exfat-second-fat-active", twoFats, false},
      {"exfat-main-boot-broken", ExFatImageLayout{}, true},
  };
}

struct VolumeSeed {
  const char* name;
  FatImageLayout layout;
};

std::vector<VolumeSeed> VolumeSeeds() {
  FatImageLayout fat12big = FatImageLayout::Floppy144();
  fat12big.bytesPerSector = 4096;
  fat12big.totalSectors = 720;
  fat12big.rootEntryCount = 128;
  FatImageLayout fat16big = FatImageLayout::Fat16(8192, 1);
  fat16big.bytesPerSector = 4096;
  FatImageLayout fat32small = FatImageLayout::Fat32(8192, 1, 512);
  fat32small.reservedSectors = 8;
  FatImageLayout fat32big = FatImageLayout::Fat32(8192, 1, 4096);
  fat32big.reservedSectors = 4;
  FatImageLayout fat32mirrorOff = FatImageLayout::Fat32(8192, 2, 512);
  fat32mirrorOff.reservedSectors = 8;
  fat32mirrorOff.extFlags = 0x81;  // only copy 1 is active
  return {
      {"fat12-floppy-512", FatImageLayout::Floppy144()},
      {"fat12-4096", fat12big},
      {"fat16-512", FatImageLayout::Fat16(8192, 1)},
      {"fat16-4096", fat16big},
      {"fat32-512", fat32small},
      {"fat32-4096", fat32big},
      {"fat32-active-copy-1", fat32mirrorOff},
  };
}

// Every slot of a directory, as the scanner reads it.
std::vector<uint8_t> DirectorySlots(const FatImageBuilder& b, FatImageBuilder::Directory dir) {
  std::vector<uint8_t> bytes;
  const uint32_t count = b.SlotCount(dir);
  for (uint32_t i = 0; i < count; ++i) {
    const auto slot = b.ReadSlot(dir, i);
    if (!slot) break;
    bytes.insert(bytes.end(), slot->begin(), slot->end());
  }
  return bytes;
}

// Slot sequences the builder does not make: a 20-slot name, a name with an unpaired
// surrogate, slots with ordinal 0 and FFh, deleted slots in front of a deleted entry.
std::vector<std::pair<std::string, std::vector<uint8_t>>> CraftedSlotSeeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  const std::string name11 = "LONGNA~1TXT";
  const uint8_t checksum = FatImageBuilder::ShortNameChecksum(name11);
  auto append = [](std::vector<uint8_t>& out, const FatImageBuilder::Slot& slot) {
    out.insert(out.end(), slot.begin(), slot.end());
  };

  std::vector<uint8_t> longest;
  for (const auto& slot : FatImageBuilder::LongNameSlots(std::string(255, 'n'), checksum)) append(longest, slot);
  append(longest, FatImageBuilder::ShortEntry(name11, FatImageBuilder::kAttrArchive, 3, 100));
  seeds.emplace_back("name-255-units", longest);

  std::vector<uint8_t> deleted = longest;
  for (size_t at = 0; at < deleted.size(); at += FatImageBuilder::kSlotSize) deleted[at] = FatImageBuilder::kDeletedMark;
  seeds.emplace_back("name-255-units-deleted", deleted);

  std::vector<uint8_t> odd;
  auto slots = FatImageBuilder::LongNameSlots("Surrogate name.txt", checksum);
  if (!slots.empty()) {
    slots.back()[1] = 0x00;
    slots.back()[2] = 0xD8;  // a high surrogate with no low one after it
    slots.front()[0] = 0xFF;
  }
  for (const auto& slot : slots) append(odd, slot);
  append(odd, FatImageBuilder::ShortEntry("\xE5ONGNA~1TXT", FatImageBuilder::kAttrArchive, 3, 100));
  FatImageBuilder::Slot zeroOrdinal = slots.empty() ? FatImageBuilder::Slot{} : slots.front();
  zeroOrdinal[0] = 0x00;
  append(odd, zeroOrdinal);
  append(odd, FatImageBuilder::ShortEntry("DIRNAME    ", FatImageBuilder::kAttrDirectory, 5, 0));
  seeds.emplace_back("name-odd-ordinals", odd);
  return seeds;
}

std::array<uint8_t, 512> BootRecord(const std::vector<std::array<uint32_t, 3>>& entries) {
  std::array<uint8_t, 512> record{};
  for (size_t i = 0; i < entries.size() && i < 4; ++i) {
    const size_t at = kMbrTable + i * kMbrEntrySize;
    record[at + 4] = static_cast<uint8_t>(entries[i][0]);
    Store(record, at + 8, entries[i][1], 4);
    Store(record, at + 12, entries[i][2], 4);
  }
  record[510] = 0x55;
  record[511] = 0xAA;
  return record;
}

void Put(std::vector<uint8_t>& image, uint64_t offset, std::span<const uint8_t> bytes) {
  if (image.size() < offset + bytes.size()) image.resize(static_cast<size_t>(offset + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A protective MBR, the header at LBA 1, the entry array at LBA 2 and one basic-data
// partition holding boot.
std::vector<uint8_t> GptDisk(uint32_t sectorSize, uint64_t diskSectors, uint64_t firstLba, uint64_t lastLba,
                             std::span<const uint8_t> boot) {
  std::vector<uint8_t> image(static_cast<size_t>(diskSectors * sectorSize));
  Put(image, 0, BootRecord({{0xEE, 1, static_cast<uint32_t>(diskSectors - 1)}}));
  std::vector<uint8_t> array(size_t{kGptEntryCount} * kGptEntryBytes);
  std::copy(kBasicDataType.begin(), kBasicDataType.end(), array.begin());
  array[16] = 1;
  Store(array, 32, firstLba, 8);
  Store(array, 40, lastLba, 8);
  const uint64_t arraySectors = (array.size() + sectorSize - 1) / sectorSize;
  std::vector<uint8_t> header(sectorSize);
  const std::string signature = "EFI PART";
  std::copy(signature.begin(), signature.end(), header.begin());
  Store(header, 8, 0x00010000, 4);
  Store(header, 12, 92, 4);
  Store(header, 24, 1, 8);
  Store(header, 32, diskSectors - 1, 8);
  Store(header, 40, 2 + arraySectors, 8);
  Store(header, 48, diskSectors - 2 - arraySectors, 8);
  header[56] = 0x5A;
  Store(header, 72, 2, 8);
  Store(header, 80, kGptEntryCount, 4);
  Store(header, 84, kGptEntryBytes, 4);
  Store(header, 88, Crc32(array), 4);
  Store(header, 16, Crc32(std::span<const uint8_t>(header).first(92)), 4);
  Put(image, sectorSize, header);
  Put(image, uint64_t{2} * sectorSize, array);
  Put(image, firstLba * sectorSize, boot);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-seeds DIR\n");
    return 2;
  }
  const fs::path out(argv[1]);
  std::error_code error;
  for (const char* target : {"volume", "name", "partition", "content"}) fs::create_directories(out / target, error);
  bool ok = !error;

  std::vector<uint8_t> floppyBoot;
  for (const VolumeSeed& seed : VolumeSeeds()) {
    const auto b = Populated(seed.layout);
    if (!b) {
      std::fprintf(stderr, "make-fuzz-seeds: cannot build %s\n", seed.name);
      return 1;
    }
    const std::vector<uint8_t> image = Cut(*b);
    if (floppyBoot.empty()) floppyBoot.assign(image.begin(), image.begin() + 512);
    ok = WriteSeed(out / "volume" / (std::string(seed.name) + ".img"), image) && ok;
    ok = WriteSeed(out / "name" / (std::string(seed.name) + "-root.slots"), DirectorySlots(*b, b->Root())) && ok;
  }
  for (const ExFatSeed& seed : ExFatSeeds()) {
    const auto image = ExFatPopulated(seed.layout, seed.breakMainBoot);
    if (!image) {
      std::fprintf(stderr, "make-fuzz-seeds: cannot build %s\n", seed.name);
      return 1;
    }
    ok = WriteSeed(out / "volume" / (std::string(seed.name) + ".img"), *image) && ok;
  }
  for (const auto& [name, bytes] : CraftedSlotSeeds()) ok = WriteSeed(out / "name" / (name + ".slots"), bytes) && ok;

  // A floppy volume inside an MBR partition, for the drive table's partition path.
  {
    FatImageLayout small = FatImageLayout::Floppy144();
    small.totalSectors = kPartitionedVolumeSectors;
    const auto b = Populated(small);
    const auto record = BootRecord({{0x01, kPartitionStart, kPartitionedVolumeSectors}});
    std::vector<uint8_t> disk(record.begin(), record.end());
    if (b) Put(disk, uint64_t{kPartitionStart} * 512, b->Build());
    ok = WriteSeed(out / "volume" / "mbr-fat12.img", disk) && ok;
  }

  // Partition tables over small disks: primary, extended chain, GPT with both sector sizes.
  std::vector<uint8_t> mbr(128 * 512);
  Put(mbr, 0, BootRecord({{0x06, 8, 32}, {0x0B, 40, 16}, {0x83, 56, 8}, {0x0F, 64, 64}}));
  Put(mbr, 64 * 512, BootRecord({{0x01, 2, 8}, {0x05, 20, 30}}));
  Put(mbr, 84 * 512, BootRecord({{0x0E, 2, 8}}));
  Put(mbr, 8 * 512, floppyBoot);
  ok = WriteSeed(out / "partition" / "mbr-extended.img", mbr) && ok;
  ok = WriteSeed(out / "partition" / "bare-fat12.img", floppyBoot) && ok;
  ok = WriteSeed(out / "partition" / "gpt-512.img", GptDisk(512, 128, 40, 79, floppyBoot)) && ok;
  std::vector<uint8_t> boot4096 = floppyBoot;
  boot4096.resize(4096);
  Store(boot4096, 11, 4096, 2);
  ok = WriteSeed(out / "partition" / "gpt-4096.img", GptDisk(4096, 24, 8, 15, boot4096)) && ok;

  if (!ok) {
    std::fprintf(stderr, "make-fuzz-seeds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
