// Damaged volumes that are still scanned: one crafted image per kind of damage, exactly
// the deleted records the scan must give, the recovery it allows, and the CLI's behaviour
// on the same image file. Also: memory stays bounded by the image when a small image's
// boot sector claims a huge volume. (Boot sectors that are refused have their own table.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/ExFatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "platform/PartitionTable.h"
#include "recovery/RecoverResult.h"
#include "scan/DeletedEntry.h"
#include "scan/LongName.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/JsonSchemaCheck.h"
#include "tests/support/RealImage.h"
#include "tests/support/RecoveryReportFiles.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempDir.h"
#include "document/DezUzerDoc.h"
#include "volume/FatScannerCore.h"

namespace {

namespace fs = std::filesystem;
using Slot = FatImageBuilder::Slot;
using Directory = FatImageBuilder::Directory;

constexpr char kVolumeLetter = 'C';
constexpr const char* kDestination = "D:\\";
constexpr size_t kEntryClusterHigh = 20;
constexpr size_t kEntryClusterLow = 26;
constexpr size_t kEntrySize = 28;
constexpr size_t kBootTotal16 = 19;
constexpr size_t kBootSectorsPerFat16 = 22;
constexpr size_t kBootTotal32 = 32;
constexpr size_t kBootFat32SectorsPerFat = 36;
constexpr size_t kBootFat32ExtFlags = 40;
constexpr size_t kBootFat32RootCluster = 44;
constexpr size_t kBootSignature = 510;
constexpr uint32_t kGoneSize = 700;
constexpr uint32_t kOldSize = 600;
constexpr uint32_t kOddFatTotalSectors = 355;  // 338 data clusters: entries 2 to 339
constexpr uint32_t kDocsFillers = 18;  // live empty files in front of OLD.TXT, past DOCS's first cluster

// What every base volume holds: KEEP.TXT (live), GONE.TXT (deleted, 700 'g') in the root,
// and DOCS (live, two clusters) whose second cluster holds the deleted OLD.TXT (600 'o').
struct Base {
  FatImageBuilder b;
  Directory docs;
  uint32_t docsSecond = 0;
  FatImageBuilder::FileInfo gone;
};

// The names the scan gives the two deleted files: their first character is lost.
const std::vector<std::string> kBaseDeleted = {"#LD.TXT", "#ONE.TXT"};

Base MakeBase(const FatImageLayout& layout) {
  Base base{FatImageBuilder(layout), {}, 0, {}};
  FatImageBuilder& b = base.b;
  const Directory root = b.Root();
  b.AddFile(root, "KEEP.TXT", "kept\n");
  base.docs = b.MakeDirectory(root, "DOCS", 2).value();
  base.docsSecond = b.Fat(base.docs.cluster).value();
  for (uint32_t i = 0; i < kDocsFillers; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02u.TXT", i);
    b.AddFile(base.docs, name, "");
  }
  const auto old = b.AddFile(base.docs, "OLD.TXT", std::string(kOldSize, 'o')).value();
  b.Delete(base.docs, old.slotIndex);
  base.gone = b.AddFile(root, "GONE.TXT", std::string(kGoneSize, 'g')).value();
  b.Delete(root, base.gone.slotIndex);
  return base;
}

FatImageLayout Fat32Layout() {
  FatImageLayout layout = FatImageLayout::Fat32(8192, 1, 512);
  layout.reservedSectors = 8;
  return layout;
}

Base Floppy() { return MakeBase(FatImageLayout::Floppy144()); }
Base Fat16() { return MakeBase(FatImageLayout::Fat16(8192, 1)); }
Base Fat32() { return MakeBase(Fat32Layout()); }

void Put16(Slot& slot, size_t offset, uint16_t value) {
  slot[offset] = static_cast<uint8_t>(value);
  slot[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Slot& slot, size_t offset, uint32_t value) {
  Put16(slot, offset, static_cast<uint16_t>(value));
  Put16(slot, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Changes the root's entry of GONE.TXT.
std::vector<uint8_t> WithGoneEntry(Base base, const std::function<void(Slot&)>& change) {
  Slot slot = base.b.ReadSlot(base.b.Root(), base.gone.slotIndex).value();
  change(slot);
  base.b.WriteSlot(base.b.Root(), base.gone.slotIndex, slot);
  return base.b.Build();
}

std::vector<uint8_t> WithBoot16(Base base, size_t offset, uint16_t value) {
  base.b.SetBoot16(offset, value);
  return base.b.Build();
}

// DOCS's chain: its first cluster's FAT entry set to value in the given copies.
std::vector<uint8_t> WithDocsLink(Base base, uint32_t value, std::vector<uint8_t> copies = {0, 1}) {
  for (const uint8_t copy : copies) base.b.SetFatInCopy(copy, base.docs.cluster, value);
  return base.b.Build();
}

// A deleted directory entry in DOCS (at its first free slot after OLD.TXT) with this start
// cluster: it stands for a directory that points back at a directory already walked.
std::vector<uint8_t> WithDeletedDirectoryAt(Base base, uint32_t startCluster) {
  Slot slot = FatImageBuilder::ShortEntry("\xE5" "OOP       ", FatImageBuilder::kAttrDirectory, startCluster, 0);
  Put16(slot, kEntryClusterHigh, static_cast<uint16_t>(startCluster >> 16));
  base.b.WriteSlot(base.docs, 2 + kDocsFillers + 1, slot);
  return base.b.Build();
}

// Directories nested levels deep under the root, each one cluster, with a deleted file at
// every depth named in deletedAt.
std::vector<uint8_t> Nested(uint32_t levels, const std::vector<uint32_t>& deletedAt) {
  FatImageBuilder b(FatImageLayout::Fat16(8192, 1));
  Directory dir = b.Root();
  for (uint32_t level = 1; level <= levels; ++level) {
    dir = b.MakeDirectory(dir, "D").value();
    if (std::find(deletedAt.begin(), deletedAt.end(), level) != deletedAt.end()) {
      const auto file = b.AddFile(dir, "L" + std::to_string(level) + ".TXT", "at depth").value();
      b.Delete(dir, file.slotIndex);
    }
  }
  return b.Build();
}

// A directory of exactly 65,536 slots: live empty files up to its end, deleted files in
// its first and its last slot after "." and "..".
std::vector<uint8_t> HugeDirectory() {
  FatImageBuilder b(FatImageLayout::Fat16(32768, 8));  // 4 KiB clusters, 128 slots each
  constexpr uint32_t kSlots = 65536;
  const Directory big = b.MakeDirectory(b.Root(), "BIG", kSlots / 128).value();
  const auto first = b.AddFile(big, "FIRST.TXT", "first").value();
  const std::vector<uint32_t> lastCluster = b.AllocateChain(1);
  const std::string lastData = "last";
  b.WriteClusterData(lastCluster.front(), std::vector<uint8_t>(lastData.begin(), lastData.end()));
  Slot last = FatImageBuilder::ShortEntry("LAST    TXT", FatImageBuilder::kAttrArchive, lastCluster.front(), 4);
  last[0] = FatImageBuilder::kDeletedMark;
  // The fillers go in one poke per cluster: slot by slot, the builder walks the chain each time.
  const auto slotsPerCluster = static_cast<uint32_t>(b.bytesPerCluster() / FatImageBuilder::kSlotSize);
  uint32_t cluster = big.cluster;
  for (uint32_t base = 0; base < kSlots; base += slotsPerCluster, cluster = b.Fat(cluster).value()) {
    std::vector<uint8_t> bytes(b.bytesPerCluster());
    for (uint32_t i = std::max(base, 3u); i < std::min(base + slotsPerCluster, kSlots - 1); ++i) {
      const Slot filler = FatImageBuilder::ShortEntry("F" + std::to_string(i), FatImageBuilder::kAttrArchive, 0, 0);
      std::copy(filler.begin(), filler.end(), bytes.begin() + (i - base) * FatImageBuilder::kSlotSize);
    }
    const uint64_t offset =
        (uint64_t{b.firstDataSector()} + uint64_t{cluster - 2} * b.layout().sectorsPerCluster) * b.layout().bytesPerSector;
    if (base + slotsPerCluster == kSlots) std::copy(last.begin(), last.end(), bytes.end() - FatImageBuilder::kSlotSize);
    const size_t keep = base == 0 ? 3 * FatImageBuilder::kSlotSize : 0;  // ".", ".." and FIRST.TXT stay
    b.Poke(offset + keep, std::span<const uint8_t>(bytes).subspan(keep));
  }
  b.SetFat(lastCluster.front(), 0);
  b.Delete(big, first.slotIndex);
  return b.Build();
}

// A deleted file (700 'g') in the root whose deleted long-name slots are given: made for
// longName and its short name, then changed. With orphaned set, a volume label stands
// between the slots and the entry.
std::vector<uint8_t> DeletedWithSlots(const std::string& longName,
                                      const std::function<void(std::vector<Slot>&)>& change,
                                      bool orphaned = false) {
  const std::string name11 = FatImageBuilder::ShortNameFor(longName);
  FatImageBuilder b(FatImageLayout::Floppy144());
  const Directory root = b.Root();
  std::vector<Slot> slots = FatImageBuilder::LongNameSlots(longName, FatImageBuilder::ShortNameChecksum(name11));
  change(slots);
  uint32_t index = 0;
  for (Slot slot : slots) {
    slot[0] = FatImageBuilder::kDeletedMark;
    b.WriteSlot(root, index++, slot);
  }
  if (orphaned) b.WriteSlot(root, index++, FatImageBuilder::ShortEntry("LABEL", FatImageBuilder::kAttrVolumeLabel, 0, 0));
  const std::vector<uint32_t> clusters = b.AllocateChain(2);
  b.WriteClusterData(clusters.front(), std::vector<uint8_t>(kGoneSize, 'g'));
  Slot entry = FatImageBuilder::ShortEntry(name11, FatImageBuilder::kAttrArchive, clusters.front(), kGoneSize);
  entry[0] = FatImageBuilder::kDeletedMark;
  b.WriteSlot(root, index, entry);
  for (const uint32_t cluster : clusters) b.SetFat(cluster, 0);
  return b.Build();
}

// A live directory LIVEDIR holding a deleted file, with the long-name slots of longName
// (changed) in front of its entry.
std::vector<uint8_t> DirectoryWithSlots(const std::string& longName,
                                        const std::function<void(std::vector<Slot>&)>& change) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const Directory root = b.Root();
  const auto made = b.MakeDirectory(root, "LIVEDIR").value();
  const Slot own = b.ReadSlot(root, made.slotIndex).value();
  std::vector<Slot> slots = FatImageBuilder::LongNameSlots(longName, FatImageBuilder::ShortNameChecksum("LIVEDIR    "));
  change(slots);
  uint32_t index = 0;
  for (const Slot& slot : slots) b.WriteSlot(root, index++, slot);
  b.WriteSlot(root, index, own);
  const auto file = b.AddFile(made, "IN.TXT", "inside").value();
  b.Delete(made, file.slotIndex);
  return b.Build();
}

const std::string kLongest(255, 'n');

// 21 slots: a 255-unit name's 20 slots behind one more, flagged as the last.
void MakeTwentyOne(std::vector<Slot>& slots) {
  slots.front()[0] = 20;
  Slot extra = slots[1];
  extra[0] = FatImageBuilder::kLastLongSlotFlag | 21;
  slots.insert(slots.begin(), extra);
}

// Deleted files whose long names hold path and control characters, and one whose short
// name does, in the root.
std::vector<uint8_t> HostileNames() {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const Directory root = b.Root();
  const std::vector<std::string> names = {"../../escape.txt", "a\\b\\c.txt", "..", "x\x1b[31my.txt",
                                          std::string("nul\0inside.txt", 15), "tab\there.txt"};
  uint32_t slotIndex = 0;
  auto addDeleted = [&](std::string name11, const std::string& longName) {
    const std::vector<uint32_t> cluster = b.AllocateChain(1);
    b.WriteClusterData(cluster.front(), std::vector<uint8_t>(name11.begin(), name11.end()));
    b.WriteDeletedEntry(root, slotIndex, longName, name11, cluster.front(), 11);
    b.SetFat(cluster.front(), 0);
  };
  for (size_t i = 0; i < names.size(); ++i) {
    // The first character a deletion loses is taken back from the long name.
    std::string name11 = "XHOSTI~" + std::to_string(i + 1) + "TXT";
    name11[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(names[i][0])));
    addDeleted(name11, names[i]);
  }
  addDeleted("X/\\\x01.   TXT", "");
  return b.Build();
}

// A FAT12 volume whose FAT is one 512-byte sector (not a multiple of 3, 340 whole
// entries) and exactly fills it, with a deleted file in the last cluster.
std::vector<uint8_t> OddFat12() {
  FatImageLayout layout = FatImageLayout::Floppy144();
  layout.totalSectors = kOddFatTotalSectors;
  layout.sectorsPerFat = 1;
  FatImageBuilder b(layout);
  if (b.sectorsPerFat() != 1) throw std::runtime_error("the FAT is not one sector");
  const uint32_t last = b.clusterLimit() - 1;
  const auto file = b.AddFileInClusters(b.Root(), "TAIL.TXT", std::vector<uint8_t>(300, 't'), {last}).value();
  b.Delete(b.Root(), file.slotIndex);
  return b.Build();
}

// The floppy base filled by a live file up to a few free clusters; GONE.TXT claims 100,000
// bytes, more than the free clusters (its own two among them) hold.
constexpr uint32_t kNearlyFullFreeClusters = 6;
constexpr uint32_t kNearlyFullGoneSize = 100000;
std::vector<uint8_t> NearlyFull() {
  Base base = Floppy();
  uint32_t free = 0;
  for (uint32_t cluster = 2; cluster < base.b.clusterLimit(); ++cluster) free += base.b.Fat(cluster) == 0u ? 1 : 0;
  const uint32_t fill = free - kNearlyFullFreeClusters;
  base.b.AddFile(base.b.Root(), "FILL.BIN", std::vector<uint8_t>(size_t{fill} * 512, 'f')).value();
  return WithGoneEntry(std::move(base), [](Slot& s) { Put32(s, kEntrySize, kNearlyFullGoneSize); });
}

struct Recovery {
  std::string name;  // a deleted file's record name
  int code;          // what RecoverFile gives for it
  std::optional<std::string> contents;  // the recovered file's bytes, when the case knows them
  std::optional<uint64_t> maxBytes = {};  // the most the recovered file may hold
};

struct DamageCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
  std::vector<std::string> deleted;  // the deleted files and directories ("name/"), sorted
  std::optional<Recovery> recovery;
  std::string liveDirectory = {};  // when set: the name a live directory's record must carry
  bool searchLostClusters = false;  // scanned with the search for lost directory clusters
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

const Recovery kGoneBack{"#ONE.TXT", RECOVER_OK, std::string(kGoneSize, 'g')};
const Recovery kOldBack{"#LD.TXT", RECOVER_OK, std::string(kOldSize, 'o')};

// DOCS deleted whole: its fillers lose their first character, and those past its first
// cluster (with OLD.TXT) are seen only by the search for lost directory clusters.
std::vector<uint8_t> DocsDeleted(Base base) {
  base.b.DeleteTree(base.b.Root(), base.docs.slotIndex);
  return base.b.Build();
}
std::vector<std::string> DocsDeletedNames(uint32_t fillersSeen, bool oldSeen) {
  std::vector<std::string> names = {"#OCS/", "#ONE.TXT"};
  for (uint32_t i = 0; i < fillersSeen; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "#%02u.TXT", i);
    names.emplace_back(name);
  }
  if (oldSeen) names.emplace_back("#LD.TXT");
  std::sort(names.begin(), names.end());
  return names;
}
constexpr uint32_t kFillersInDocsFirstCluster = 14;  // behind "." and ".." in 16 slots

// The exFAT base: keep.txt (live) and gone.txt (deleted, 700 'g') in the root, and docs
// (live, two clusters) whose second cluster holds the deleted old.txt (600 'o'). exFAT
// keeps the whole name: nothing is lost of it.
struct ExFatBase {
  ExFatImageBuilder b;
  uint32_t docs = 0;
  ExFatImageBuilder::FileInfo gone;
};
const std::vector<std::string> kExFatBaseDeleted = {"gone.txt", "old.txt"};
const Recovery kExFatGoneBack{"gone.txt", RECOVER_OK, std::string(kGoneSize, 'g')};

ExFatBase MakeExFatBase() {
  ExFatBase base;
  ExFatImageBuilder& b = base.b;
  b.AddFile(b.Root(), "keep.txt", "kept\n");
  base.docs = b.MakeDirectory(b.Root(), "docs", 2).value();
  b.SkipTo(base.docs, static_cast<uint32_t>(b.bytesPerCluster() / ExFatImageBuilder::kEntrySize));
  const auto old = b.AddFile(base.docs, "old.txt", std::string(kOldSize, 'o')).value();
  b.Delete(base.docs, old.entryIndex);
  base.gone = b.AddFile(b.Root(), "gone.txt", std::string(kGoneSize, 'g')).value();
  b.Delete(b.Root(), base.gone.entryIndex);
  return base;
}

// The stream extension of gone.txt changed.
std::vector<uint8_t> WithGoneStream(ExFatBase base, const std::function<void(ExFatImageBuilder::Entry&)>& change) {
  auto stream = base.b.ReadEntry(base.b.Root(), base.gone.entryIndex + 1).value();
  change(stream);
  base.b.WriteEntry(base.b.Root(), base.gone.entryIndex + 1, stream);
  return base.b.Build();
}

void PutLe(ExFatImageBuilder::Entry& entry, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) entry[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<DamageCase> ExFatCases() {
  constexpr size_t kStreamFlags = 1;
  constexpr size_t kStreamFirstCluster = 20;
  constexpr size_t kStreamDataLength = 24;
  constexpr size_t kStreamValidLength = 8;
  constexpr size_t kBootCode = 120;
  return {
      {"ExFatMainBootRegionBroken",
       [] {
         ExFatBase base = MakeExFatBase();
         const uint8_t noise[] = {0x42, 0x43};
         base.b.PokeBoot(kBootCode, noise);
         return base.b.Build();
       },
       kExFatBaseDeleted, kExFatGoneBack},
      {"ExFatImageShorterThanItsHeap",
       [] {
         std::vector<uint8_t> image = MakeExFatBase().b.Build();
         image.resize(image.size() - 100 * 512);
         return image;
       },
       kExFatBaseDeleted, kExFatGoneBack},
      {"ExFatBitmapClaimsTooMuch",
       [] {
         ExFatBase base = MakeExFatBase();
         base.b.SetBitmapLength(uint64_t{1} << 40);
         return base.b.Build();
       },
       kExFatBaseDeleted, kExFatGoneBack},
      // A chain that loops is no chain: the contiguous run stands in for it.
      {"ExFatFatChainLoops",
       [] {
         ExFatBase base = MakeExFatBase();
         const uint32_t first = base.gone.clusters.front();
         base.b.SetFat(first, first + 1);
         base.b.SetFat(first + 1, first);
         return WithGoneStream(std::move(base), [](auto& e) { e[kStreamFlags] = 0x01; });
       },
       kExFatBaseDeleted, kExFatGoneBack},
      // A deleted directory whose first cluster is the root's: taken once only.
      {"ExFatDeletedDirectoryPointsAtTheRoot",
       [] {
         ExFatBase base = MakeExFatBase();
         const uint32_t root = base.b.rootCluster();
         ExFatImageBuilder::FileOptions directory;
         directory.attributes = ExFatImageBuilder::kAttrDirectory;
         const uint32_t at = base.b.AddFile(base.docs, "loop", "", directory)->entryIndex;
         base.b.Delete(base.docs, at);
         auto stream = base.b.ReadEntry(base.docs, at + 1).value();
         PutLe(stream, kStreamFirstCluster, root, 4);
         PutLe(stream, kStreamDataLength, base.b.bytesPerCluster(), 8);
         base.b.WriteEntry(base.docs, at + 1, stream);
         return base.b.Build();
       },
       kExFatBaseDeleted, kExFatGoneBack},
      {"ExFatFirstClusterPastTheHeap",
       [] { return WithGoneStream(MakeExFatBase(), [](auto& e) { PutLe(e, kStreamFirstCluster, 0x7FFFFFFF, 4); }); },
       {"old.txt"}, {}},
      {"ExFatValidLengthBeyondTheLength",
       [] { return WithGoneStream(MakeExFatBase(), [](auto& e) { PutLe(e, kStreamValidLength, 1u << 30, 8); }); },
       {"old.txt"}, {}},
      // More than the heap holds from its first cluster on: the run ends at the heap's end.
      {"ExFatLengthBeyondTheHeap",
       [] {
         return WithGoneStream(MakeExFatBase(), [](auto& e) {
           PutLe(e, kStreamDataLength, uint64_t{1} << 40, 8);
           PutLe(e, kStreamValidLength, uint64_t{1} << 40, 8);
         });
       },
       kExFatBaseDeleted, Recovery{"gone.txt", RECOVER_INCOMPLETE, {}, uint64_t{1024} * 512}},
      {"ExFatHostileNames",
       [] {
         ExFatBase base = MakeExFatBase();
         for (const char* name : {"../../escape.txt", "..", "a/b\\c.txt", "tab\there.txt", "x\x1b[31my.txt"}) {
           const auto file = base.b.AddFile(base.b.Root(), name, std::string(40, 'h'));
           base.b.Delete(base.b.Root(), file->entryIndex);
         }
         return base.b.Build();
       },
       {"..", "../../escape.txt", "a/b\\c.txt", "gone.txt", "old.txt", "tab\there.txt", "x\x1b[31my.txt"},
       Recovery{"../../escape.txt", RECOVER_OK + RECOVER_DEFAULT_EXT, {}}},
  };
}

std::vector<DamageCase> Cases() {
  return {
      // With the search for lost directory clusters: a deleted directory's second cluster
      // is found and its files listed and recovered; a volume that ends one sector short
      // is read as far as it goes; without the search the first cluster alone is read.
      {"LostClustersOfADeletedDirectory", [] { return DocsDeleted(Floppy()); },
       DocsDeletedNames(kDocsFillers, true), kOldBack, {}, true},
      {"LostClustersNotSearched", [] { return DocsDeleted(Floppy()); },
       DocsDeletedNames(kFillersInDocsFirstCluster, false), kGoneBack},
      {"LostClustersOnAVolumeOneSectorShort", [] { return WithBoot16(Floppy(), kBootTotal16, 2881); }, kBaseDeleted,
       kGoneBack, {}, true},
      {"LostClustersOfADeletedDirectoryOnFat32", [] { return DocsDeleted(Fat32()); },
       DocsDeletedNames(kDocsFillers, true), kOldBack, {}, true},

      // An image shorter than its boot sector says is scanned as far as it goes.
      {"TotalSectorsOneBeyondTheImage", [] { return WithBoot16(Floppy(), kBootTotal16, 2881); }, kBaseDeleted,
       kGoneBack},
      {"Fat32TotalSectorsOneBeyondTheImage",
       [] {
         Base base = Fat32();
         base.b.SetBoot32(kBootTotal32, base.b.layout().totalSectors + 1);
         return base.b.Build();
       },
       kBaseDeleted, kGoneBack},
      // The boot signature is not looked at: a volume is judged by its geometry.
      {"BootSignatureNot55AA", [] { return WithBoot16(Floppy(), kBootSignature, 0x0000); }, kBaseDeleted, kGoneBack},
      {"Fat12FatOfOddLength", OddFat12, {"#AIL.TXT"},
       Recovery{"#AIL.TXT", RECOVER_OK, std::string(300, 't')}},

      // Start clusters the FAT cannot hold: the entry is not plausible and is not listed.
      {"StartCluster0", [] { return WithGoneEntry(Floppy(), [](Slot& s) { Put16(s, kEntryClusterLow, 0); }); },
       {"#LD.TXT"}, {}},
      {"StartCluster1", [] { return WithGoneEntry(Floppy(), [](Slot& s) { Put16(s, kEntryClusterLow, 1); }); },
       {"#LD.TXT"}, {}},
      {"StartClusterAtTheClusterLimit",
       [] {
         Base base = Floppy();
         const auto limit = static_cast<uint16_t>(base.b.clusterLimit());
         return WithGoneEntry(std::move(base), [limit](Slot& s) { Put16(s, kEntryClusterLow, limit); });
       },
       {"#LD.TXT"}, {}},
      {"StartClusterFFFFh", [] { return WithGoneEntry(Fat16(), [](Slot& s) { Put16(s, kEntryClusterLow, 0xFFFF); }); },
       {"#LD.TXT"}, {}},
      // FAT12 and FAT16 have no high word: it is ignored.
      {"HighWordSetOnFat12",
       [] { return WithGoneEntry(Floppy(), [](Slot& s) { Put16(s, kEntryClusterHigh, 0x1234); }); },
       kBaseDeleted, kGoneBack},
      {"HighWordSetOnFat16",
       [] { return WithGoneEntry(Fat16(), [](Slot& s) { Put16(s, kEntryClusterHigh, 0xFFFF); }); },
       kBaseDeleted, kGoneBack},

      // Directory chains that do not end properly contribute nothing.
      {"DirectoryChainLoops",
       [] {
         Base base = Floppy();
         base.b.SetFat(base.docsSecond, base.docs.cluster);
         return base.b.Build();
       },
       {"#ONE.TXT"}, kGoneBack},
      {"DirectoryChainIntoReservedValue", [] { return WithDocsLink(Fat16(), 0xFFF0); }, {"#ONE.TXT"}, kGoneBack},
      {"DirectoryChainOutsideTheVolume",
       [] {
         Base base = Fat16();
         const uint32_t outside = base.b.clusterLimit() + 5;
         return WithDocsLink(std::move(base), outside);
       },
       {"#ONE.TXT"}, kGoneBack},
      // A deleted directory whose start cluster is in use (its parent, the root) is not
      // plausible: it is not listed, and its parent is not walked again.
      {"DeletedDirectoryAtItsParent",
       [] {
         Base base = Floppy();
         const uint32_t docs = base.docs.cluster;
         return WithDeletedDirectoryAt(std::move(base), docs);
       },
       kBaseDeleted, kOldBack},
      {"DeletedDirectoryAtTheFixedRoot", [] { return WithDeletedDirectoryAt(Fat16(), 0); }, kBaseDeleted, kOldBack},
      {"DeletedDirectoryAtTheFat32Root", [] { return WithDeletedDirectoryAt(Fat32(), 2); }, kBaseDeleted, kOldBack},

      // Deep and wide directories.
      {"Nested2000Levels", [] { return Nested(2000, {1000, 1024, 1025, 2000}); }, {"#1000.TXT", "#1024.TXT"},
       Recovery{"#1000.TXT", RECOVER_OK, std::string("at depth")}},
      {"DirectoryOf65536Slots", HugeDirectory, {"#AST.TXT", "#IRST.TXT"},
       Recovery{"#AST.TXT", RECOVER_OK, std::string("last")}},

      // Long-name slots that do not make a name.
      // A deleted name is taken from at most 20 slots, the format's 255 units: the 21st is
      // not looked at.
      {"DeletedLongNameOf21Slots", [] { return DeletedWithSlots(kLongest, MakeTwentyOne); }, {kLongest},
       Recovery{kLongest, RECOVER_OK, std::string(kGoneSize, 'g')}},
      {"DeletedLongNameWithBadChecksum",
       [] {
         return DeletedWithSlots("Lost report.txt", [](std::vector<Slot>& slots) {
           for (Slot& slot : slots) ++slot[LFN_CHECKSUM];
         });
       },
       {"#OSTRE~1.TXT"}, Recovery{"#OSTRE~1.TXT", RECOVER_OK, std::string(kGoneSize, 'g')}},
      {"OrphanedLongNameSlots",
       [] {
         return DeletedWithSlots("Lost report.txt", [](std::vector<Slot>&) {}, true);
       },
       {"#OSTRE~1.TXT"}, Recovery{"#OSTRE~1.TXT", RECOVER_OK, std::string(kGoneSize, 'g')}},
      // A live directory's name runs from slot 01h to the slot flagged last: 21 slots give
      // 268 units (slot 20 ends at its terminator), still within the record's 280 bytes.
      {"DirectoryLongNameOf21Slots", [] { return DirectoryWithSlots(kLongest, MakeTwentyOne); }, {"#N.TXT"}, {},
       std::string(268, 'n')},
      {"DirectoryLongNameOrdinalZero",
       [] {
         return DirectoryWithSlots("Live directory", [](std::vector<Slot>& slots) { slots.back()[0] = 0x00; });
       },
       {"#N.TXT"}, {}, "LIVEDIR"},
      {"DirectoryLongNameOrdinalFF",
       [] {
         return DirectoryWithSlots("Live directory", [](std::vector<Slot>& slots) { slots.back()[0] = 0xFF; });
       },
       {"#N.TXT"}, {}, "LIVEDIR"},
      // Names are shown as found; recovery keeps every file inside the destination.
      {"HostileNames", HostileNames,
       {"#/\\\xE2\x98\xBA..TXT", "..", "../../escape.txt", "a\\b\\c.txt", "nult", "tab\there.txt", "x\x1b[31my.txt"},
       Recovery{"../../escape.txt", RECOVER_OK + RECOVER_DEFAULT_EXT, {}}},

      // More to recover than the volume holds.
      {"FileSizeFarBeyondTheFreeSpace", NearlyFull, kBaseDeleted,
       Recovery{"#ONE.TXT", RECOVER_INCOMPLETE, {}, kNearlyFullFreeClusters * 512}},
      // A size beyond the volume is not plausible: the entry is not listed.
      {"FileSizeBeyondTheVolume",
       [] { return WithGoneEntry(Floppy(), [](Slot& s) { Put32(s, kEntrySize, 0xFFFFFF00u); }); }, {"#LD.TXT"}, {}},

      // FAT copies that disagree.
      {"Fat12SecondCopyBroken", [] { return WithDocsLink(Floppy(), 0xFFF, {1}); }, kBaseDeleted,
       kOldBack},
      {"Fat12FirstCopyBroken", [] { return WithDocsLink(Floppy(), 0xFFF, {0}); }, {"#ONE.TXT"},
       kGoneBack},
      {"Fat32MirroredSecondCopyBroken", [] { return WithDocsLink(Fat32(), 0x0FFFFFFF, {1}); }, kBaseDeleted, kOldBack},
      {"Fat32ActiveSecondCopyFirstBroken",
       [] {
         Base base = Fat32();
         base.b.SetBoot16(kBootFat32ExtFlags, 0x0081);
         return WithDocsLink(std::move(base), 0x0FFFFFFF, {0});
       },
       kBaseDeleted, kOldBack},
      {"Fat32ActiveSecondCopyBroken",
       [] {
         Base base = Fat32();
         base.b.SetBoot16(kBootFat32ExtFlags, 0x0081);
         return WithDocsLink(std::move(base), 0x0FFFFFFF, {1});
       },
       {"#ONE.TXT"}, kGoneBack},
  };
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DamagedVolume : public testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    imagePath_ = dir_ / "volume.img";
    out_ = dir_ / "one" / "two" / "out";
    fs::create_directories(out_);
    WriteFileBytes(imagePath_, GetParam().image());
  }

  // Nothing but the destination gains entries: a name that climbs out of it by up to
  // three levels shows up here.
  void ExpectNothingOutsideTheDestination() const {
    EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"one", "volume.img"}));
    EXPECT_EQ(Listing(dir_ / "one"), (std::set<std::string>{"two"}));
    EXPECT_EQ(Listing(dir_.path() / "one" / "two"), (std::set<std::string>{"out"}));
  }

  TempDir dir_;
  fs::path imagePath_;
  fs::path out_;
};

TEST_P(DamagedVolume, ScanGivesTheExpectedOutcome) {
  const DamageCase& c = GetParam();
  const uint64_t hashBefore = FileHash(imagePath_);
  ScanFixture fixture(imagePath_.string(), kVolumeLetter, {"D=" + out_.string()});
  RecordingUser user;
  DocumentSetup setup;
  setup.user = &user;
  CDezUzerDoc document(setup);
  std::snprintf(document.destinationPath, DESTINATION_PATH_SIZE, "%s", kDestination);
  document.searchLostClusters = c.searchLostClusters ? 1 : 0;
  document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(kVolumeLetter - 'A'));

  FatScannerCore* scanner = document.CurrentScanner();
  ASSERT_NE(scanner, nullptr);
  const int32_t bootReadFailed = scanner->bootReadFailed;
  const int32_t fatFailed = scanner->fatFailed;
  const CDeletedEntryArray& entries = *document.CurrentEntries();
  EXPECT_EQ(bootReadFailed, 0);
  EXPECT_EQ(fatFailed, 0);
  EXPECT_TRUE(user.messages.empty()) << user.Texts().front();

  std::vector<std::string> deleted;
  for (const DeletedEntry& record : entries.Records()) {
    if (record.kind == ENTRY_DELETED_FILE) deleted.emplace_back(record.name);
    if (record.kind == ENTRY_DELETED_DIR) deleted.push_back(std::string(record.name) + "/");
    EXPECT_LE(std::string(record.name).size(), ENTRY_NAME_SIZE - 1);
  }
  std::sort(deleted.begin(), deleted.end());
  std::string all;
  for (const DeletedEntry& record : entries.Records()) {
    all += std::string(record.name) + " (" + std::to_string(record.kind) + ", " + std::to_string(record.depth) + ")\n";
  }
  EXPECT_EQ(deleted, c.deleted) << all;
  if (!c.liveDirectory.empty()) {
    const DeletedEntry* directory = FindRecord(entries, c.liveDirectory);
    ASSERT_NE(directory, nullptr) << all;
    EXPECT_EQ(directory->kind, ENTRY_DIRECTORY);
  }

  // Every deleted file goes through RecoverFile; the case's one must give its code.
  for (int32_t i = 0; i < entries.GetSize(); ++i) {
    const DeletedEntry record = entries[i];
    if (record.kind != ENTRY_DELETED_FILE) continue;
    const int code = scanner->RecoverFile(i);
    const std::set<std::string> landed = Listing(out_);
    for (const std::string& name : landed) {
      const fs::path path = out_ / name;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
      EXPECT_LE(fs::file_size(path), record.fileSize) << name;
    }
    const int base = code % 100;
    if (base == RECOVER_OK || base == RECOVER_INCOMPLETE) {
      EXPECT_EQ(landed.size(), 1u) << record.name;
    }
    if (c.recovery && c.recovery->name == record.name) {
      EXPECT_EQ(code, c.recovery->code) << record.name;
      if (c.recovery->maxBytes) {
        ASSERT_EQ(landed.size(), 1u);
        EXPECT_LE(fs::file_size(out_ / *landed.begin()), *c.recovery->maxBytes);
      }
      if (c.recovery->contents) {
        ASSERT_EQ(landed.size(), 1u);
        EXPECT_EQ(ReadWhole(out_ / *landed.begin()), *c.recovery->contents);
      }
    }
    if (code % 100 == RECOVER_INCOMPLETE && landed.size() == 1) {
      EXPECT_LT(fs::file_size(out_ / *landed.begin()), record.fileSize);
    }
    for (const std::string& name : landed) fs::remove(out_ / name);
  }
  ExpectNothingOutsideTheDestination();
  EXPECT_EQ(FileHash(imagePath_), hashBefore);
}

TEST_P(DamagedVolume, CliScansAndRecoversWithoutHarm) {
  const uint64_t hashBefore = FileHash(imagePath_);

  const ToolResult scan = RunTool({SV_CLI_PATH, "scan", imagePath_.string()});
  EXPECT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NE(scan.out.find("Recovery Chances"), std::string::npos) << scan.out;

  TempDir reportDir;
  const fs::path report = reportDir / "report.json";
  const ToolResult recover = RunTool({SV_CLI_PATH, "recover", "--all", "--flat", "--to", out_.string(), "--report",
                                      report.string(), imagePath_.string()});
  EXPECT_TRUE(recover.exitCode >= 0 && recover.exitCode <= 2) << recover.exitCode << recover.err;

  for (const auto& entry : fs::recursive_directory_iterator(out_)) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << entry.path();
    EXPECT_EQ(entry.path().parent_path(), out_) << entry.path();
  }
  // Every file that did not come back whole is named on stderr, and keeps no name a
  // second run would take for done.
  if (recover.exitCode != 2) {
    EXPECT_TRUE(MatchesSchema(report, "report.schema.json"));
  }
  for (const std::string& line : ReportFiles(report)) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos || line.compare(bar, 11, "|recovered|") == 0) continue;
    EXPECT_NE(recover.err.find(line.substr(0, bar) + ": "), std::string::npos) << line << "\n" << recover.err;
    const size_t output = line.rfind('|');
    if (line.compare(output, 5, "|None") != 0) {
      EXPECT_TRUE(line.ends_with(".partial") || line.compare(bar, 8, "|exists|") == 0) << line;
    }
  }
  ExpectNothingOutsideTheDestination();
  EXPECT_EQ(FileHash(imagePath_), hashBefore);
}

// The boot signature: the scanner does not look at it (see BootSignatureNot55AA), nor does
// the drive table's probe of a bare volume. Only a partition table needs it: an MBR without
// 55AAh is no partition table, and the image then reads as one volume that fails the scan.
TEST(DamagedVolumeSignature, OnlyAPartitionTableNeedsIt) {
  std::vector<uint8_t> bare = Floppy().b.Build();
  std::vector<uint8_t> disk(bare.size() + 63 * 512);
  constexpr size_t kFirstEntry = 446;
  disk[kFirstEntry + 4] = 0x01;  // FAT12
  disk[kFirstEntry + 8] = 63;    // first sector
  disk[kFirstEntry + 12] = static_cast<uint8_t>(2880 & 0xFF);
  disk[kFirstEntry + 13] = static_cast<uint8_t>(2880 >> 8);
  std::copy(bare.begin(), bare.end(), disk.begin() + 63 * 512);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    PartitionScheme signed55AA;
    PartitionScheme unsigned55AA;
  };
  const std::vector<Case> cases = {{"bare volume", bare, PartitionScheme::kBareVolume, PartitionScheme::kBareVolume},
                                   {"MBR disk", disk, PartitionScheme::kMbr, PartitionScheme::kNone}};
  for (Case c : cases) {
    c.image[kBootSignature] = 0x55;
    c.image[kBootSignature + 1] = 0xAA;
    EXPECT_EQ(ReadPartitionTable(c.image).scheme, c.signed55AA) << c.name;
    c.image[kBootSignature] = 0;
    c.image[kBootSignature + 1] = 0;
    EXPECT_EQ(ReadPartitionTable(c.image).scheme, c.unsigned55AA) << c.name;
  }
}

// A 1.44 MB image whose boot sector claims a volume of 2^32 sectors and a FAT of 2^24
// sectors is refused without the memory such a FAT would take.
TEST(DamagedVolumeBounds, HugeClaimsOnASmallImageTakeLittleMemory) {
  TempDir dir;
  const fs::path image = dir / "claims.img";
  Base base = Floppy();
  base.b.SetBoot16(kBootSectorsPerFat16, 0);  // FAT32 form
  base.b.SetBoot16(kBootTotal16, 0);
  base.b.SetBoot32(kBootTotal32, 0xFFFFFFFFu);
  base.b.SetBoot32(kBootFat32SectorsPerFat, 0x00FFFFFFu);
  base.b.SetBoot32(kBootFat32RootCluster, 2);
  WriteFileBytes(image, base.b.Build());

  // The child's peak resident set, in KiB, from the python that waited for it.
  const char* kPeak =
      "import resource, subprocess, sys\n"
      "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
      "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n";
  const ToolResult peak = RunTool({"python3", "-c", kPeak, SV_CLI_PATH, "scan", image.string()});
  ASSERT_EQ(peak.exitCode, 0) << peak.err;
  int exitCode = -1;
  long peakKib = 0;
  ASSERT_EQ(std::sscanf(peak.out.c_str(), "%d %ld", &exitCode, &peakKib), 2) << peak.out;
  EXPECT_EQ(exitCode, 1);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own shadow, quarantine and per-thread caches: about 50 MiB for this
  // run, up to 70 MiB when the threads' allocations fall unluckily. The bound that tells
  // is the plain build's below.
  constexpr long kPeakLimitKib = 96 * 1024;
#else
  constexpr long kPeakLimitKib = 32 * 1024;
#endif
  EXPECT_LT(peakKib, kPeakLimitKib);

#if !defined(__SANITIZE_ADDRESS__)
  // ASan reserves terabytes of address space, so the limit only applies without it.
  const ToolResult limited = RunTool({"prlimit", "--as=268435456", SV_CLI_PATH, "scan", image.string()});
  EXPECT_EQ(limited.exitCode, 1) << limited.err;
  EXPECT_NE(limited.err.find("The program cannot work with this"), std::string::npos) << limited.err;
#endif
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedVolume, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ExFatDamage, DamagedVolume, testing::ValuesIn(ExFatCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
