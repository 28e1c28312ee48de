// Crafted exFAT volumes from the byte-exact builder: the boot region's checksum and its
// backup, geometry that must be refused, entry sets across a cluster boundary or with a
// name entry missing, a bitmap that claims too much or too little, a fragmented file whose
// chain the FAT still holds, and the bytes past the valid data length. Each is scanned
// through the document and recovered by the CLI.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/DezUzerDoc.h"
#include "fixtures/ExFatImageBuilder.h"
#include "recovery/RecoverResult.h"
#include "scan/RecordPaths.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempDir.h"
#include "volume/ExFatVolume.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFatUnreadable = "The program cannot work with this drive:\nthe FAT could not be read.";
constexpr size_t kBootCodeOffset = 120;
constexpr uint32_t kBackupRegion = 12;

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 512) & 0xFF);
  return bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One scan of a built image through the document.
struct ExFatScan {
  explicit ExFatScan(const ExFatImageBuilder& image) {
    path = (dir / "volume.img").string();
    EXPECT_TRUE(image.WriteTo(path));
    fixture = std::make_unique<ScanFixture>(path);
    setup.user = &user;
    document = std::make_unique<CDezUzerDoc>(setup);
    document->OnDriveCommand(ID_DRIVE_A + ('C' - 'A'));
    if (const CDeletedEntryArray* entries = document->CurrentEntries(); entries != nullptr) {
      const std::vector<std::string> paths = RecordPaths(*entries);
      for (int32_t i = 0; i < entries->GetSize(); ++i) byPath[paths[static_cast<size_t>(i)]] = (*entries)[i];
    }
  }
  const CExFatVolume& Scanner() const { return *document->exFatScanner; }
  const DeletedEntry* Find(const std::string& recordPath) const {
    const auto found = byPath.find(recordPath);
    return found != byPath.end() ? &found->second : nullptr;
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<ScanFixture> fixture;
  RecordingUser user;
  DocumentSetup setup;
  std::unique_ptr<CDezUzerDoc> document;
  std::map<std::string, DeletedEntry> byPath;
};

// A volume with one deleted file "lost.txt" in the root.
ExFatImageBuilder VolumeWithOneDeletedFile() {
  ExFatImageBuilder image;
  const auto lost = image.AddFile(image.Root(), "lost.txt", Pattern(700, 1));
  EXPECT_TRUE(lost && image.Delete(image.Root(), lost->entryIndex));
  return image;
}

// ---- The boot region --------------------------------------------------------------------

struct BootCase {
  const char* name;
  // Changes made to the boot region(s); the checksums are refreshed where the row says.
  std::vector<std::pair<size_t, std::vector<uint8_t>>> pokes;
  bool inMain;
  bool inBackup;
  bool refreshChecksums;
  bool opens;
  uint32_t regionUsed;  // when it opens
};
void PrintTo(const BootCase& c, std::ostream* out) { *out << c.name; }

class ExFatBootRegion : public testing::TestWithParam<BootCase> {};

TEST_P(ExFatBootRegion, OpensFromTheRegionWhoseChecksumHoldsOrRefusesTheVolume) {
  const BootCase& c = GetParam();
  ExFatImageBuilder image = VolumeWithOneDeletedFile();
  for (const auto& [offset, bytes] : c.pokes) {
    if (c.inMain) {
      ASSERT_TRUE(image.Poke(offset, bytes));
    }
    if (c.inBackup) {
      ASSERT_TRUE(image.Poke(uint64_t{kBackupRegion} * image.bytesPerSector() + offset, bytes));
    }
  }
  if (c.refreshChecksums) {
    image.RefreshBootChecksum(0);
    image.RefreshBootChecksum(kBackupRegion);
  }
  ExFatScan scan(image);
  const uint64_t before = FileHash(scan.path);
  ASSERT_EQ(scan.document->fileSystemType, FILE_SYSTEM_EXFAT);
  ASSERT_NE(scan.document->exFatScanner, nullptr);
  if (c.opens) {
    EXPECT_TRUE(scan.user.messages.empty());
    EXPECT_TRUE(scan.document->CurrentScanOpened());
    EXPECT_EQ(scan.Scanner().bootRegionUsed, c.regionUsed);
    EXPECT_EQ(scan.Scanner().mainBootChecksumMatched, c.regionUsed == EXFAT_MAIN_BOOT_SECTOR);
    ASSERT_NE(scan.Find("lost.txt"), nullptr);
  } else {
    EXPECT_EQ(scan.user.messages, (std::vector<ShownMessage>{{kFatUnreadable, MessageIcon::kWarning}}));
    EXPECT_EQ(scan.Scanner().fatFailed, 1);
    EXPECT_EQ(scan.Scanner().recordCount, 0);
    ASSERT_EQ(scan.document->CurrentEntries()->GetSize(), 2);
    EXPECT_STREQ((*scan.document->CurrentEntries())[1].name, "last Dummy");
    const ToolResult cli = RunTool({SV_CLI_PATH, "scan", scan.path});
    EXPECT_EQ(cli.exitCode, 1);
    EXPECT_EQ(cli.err, std::string(kFatUnreadable) + "\n");
  }
  EXPECT_EQ(FileHash(scan.path), before);
}

std::vector<uint8_t> Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExFatBootRegion,
    testing::Values(
        BootCase{"Intact", {}, false, false, false, true, EXFAT_MAIN_BOOT_SECTOR},
        // The volume flags and the percent in use change without the region being
        // rewritten: the checksum leaves them out.
        BootCase{"VolumeDirtyAndPercentInUse", {{106, {0x02}}, {112, {50}}}, true, false, false, true,
                 EXFAT_MAIN_BOOT_SECTOR},
        BootCase{"MainChecksumFails", {{kBootCodeOffset, {0x42}}}, true, false, false, true, kBackupRegion},
        BootCase{"MainNameGone", {{3, {'N', 'T', 'F', 'S'}}}, true, false, true, true, kBackupRegion},
        BootCase{"BothChecksumsFail", {{kBootCodeOffset, {0x42}}}, true, true, false, false, 0},
        BootCase{"SectorShiftTooSmall", {{108, {8}}}, true, true, true, false, 0},
        BootCase{"ClusterOf64MiB", {{109, {17}}}, true, true, true, false, 0},
        BootCase{"ThreeFats", {{110, {3}}}, true, true, true, false, 0},
        BootCase{"FatInsideTheBootRegions", {{80, Le32(10)}}, true, true, true, false, 0},
        BootCase{"FatTooShortForItsClusters", {{84, Le32(1)}}, true, true, true, false, 0},
        BootCase{"HeapInsideTheFat", {{88, Le32(33)}}, true, true, true, false, 0},
        BootCase{"MoreClustersThanTheVolume", {{92, Le32(0x00100000)}}, true, true, true, false, 0},
        BootCase{"RootClusterZero", {{96, Le32(0)}}, true, true, true, false, 0},
        BootCase{"RootPastTheHeap", {{96, Le32(1024 + 2)}}, true, true, true, false, 0}),
    [](const testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

// ---- Entry sets and the bitmap ----------------------------------------------------------

TEST(ExFatEntrySets, ASetAcrossAClusterBoundaryIsReadWholeWithItsLongName) {
  ExFatImageBuilder image;
  // 16 entries a cluster: the set of 5 entries starts at 14 and runs into the second one.
  ASSERT_TRUE(image.SkipTo(image.Root(), 14));
  const std::string name = "a name of more than thirty UTF-16 units, résumé.txt";
  const auto file = image.AddFile(image.Root(), name, Pattern(1500, 2));
  ASSERT_TRUE(file);
  ASSERT_GT(file->entryIndex + file->secondaryCount, 15u);
  ASSERT_TRUE(image.Delete(image.Root(), file->entryIndex));
  ExFatScan scan(image);
  const DeletedEntry* record = scan.Find(name);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dataLength, 1500u);
  EXPECT_EQ(record->condition, 0);
  EXPECT_NE(record->exFatFlags & RECORD_EXFAT_CHECKSUM_MATCHED, 0u);
}

TEST(ExFatEntrySets, ASetWithANameEntryMissingIsCountedNotListed) {
  ExFatImageBuilder image;
  const auto file = image.AddFile(image.Root(), "a name of thirty-one characters.bin", Pattern(100, 3));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->secondaryCount, 4u);  // a stream and three name entries
  ASSERT_TRUE(image.Delete(image.Root(), file->entryIndex));
  // The last name entry taken by something else (a vendor entry of another kind).
  auto entry = image.ReadEntry(image.Root(), file->entryIndex + 4);
  ASSERT_TRUE(entry);
  (*entry)[0] = 0x60;
  ASSERT_TRUE(image.WriteEntry(image.Root(), file->entryIndex + 4, *entry));
  ExFatScan scan(image);
  EXPECT_TRUE(scan.user.messages.empty());
  EXPECT_EQ(scan.byPath.count("a name of thirty-one characters.bin"), 0u);
  EXPECT_EQ(scan.Scanner().notListed.judgedGarbage, 1u);
}

TEST(ExFatEntrySets, ASetWhoseChecksumNoLongerHoldsIsListedAndSaysSo) {
  ExFatImageBuilder image;
  const auto file = image.AddFile(image.Root(), "changed.txt", Pattern(100, 4));
  ASSERT_TRUE(file && image.Delete(image.Root(), file->entryIndex));
  auto entry = image.ReadEntry(image.Root(), file->entryIndex);
  (*entry)[2] ^= 0xFF;
  ASSERT_TRUE(image.WriteEntry(image.Root(), file->entryIndex, *entry));
  ExFatScan scan(image);
  const DeletedEntry* record = scan.Find("changed.txt");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->exFatFlags & RECORD_EXFAT_CHECKSUM_MATCHED, 0u);
}

TEST(ExFatEntrySets, AFirstClusterInUseAgainIsCountedNotListed) {
  ExFatImageBuilder image;
  const auto file = image.AddFile(image.Root(), "reused.txt", Pattern(600, 5));
  ASSERT_TRUE(file && image.Delete(image.Root(), file->entryIndex));
  ASSERT_TRUE(image.SetInUse(file->clusters.front(), true));
  ExFatScan scan(image);
  EXPECT_EQ(scan.Find("reused.txt"), nullptr);
  EXPECT_EQ(scan.Scanner().notListed.startClusterInUse, 1u);
}

TEST(ExFatBitmap, ALengthClaimingTooMuchReadsOnlyTheHeapsBits) {
  ExFatImageBuilder image = VolumeWithOneDeletedFile();
  ASSERT_TRUE(image.SetBitmapLength(uint64_t{1} << 40));
  ExFatScan scan(image);
  EXPECT_TRUE(scan.user.messages.empty());
  EXPECT_EQ(scan.Scanner().bitmap.size(), (1024u + 7) / 8);
  EXPECT_NE(scan.Find("lost.txt"), nullptr);
}

TEST(ExFatBitmap, ALengthTooShortForTheHeapIsRefused) {
  ExFatImageBuilder image = VolumeWithOneDeletedFile();
  ASSERT_TRUE(image.SetBitmapLength(16));
  ExFatScan scan(image);
  EXPECT_EQ(scan.user.messages, (std::vector<ShownMessage>{{kFatUnreadable, MessageIcon::kWarning}}));
  EXPECT_EQ(scan.Scanner().fatFailed, 1);
}

// ---- Directories and recovery -----------------------------------------------------------

TEST(ExFatRecovery, DeletedTreeFragmentedChainAndValidLengthComeBackAsWritten) {
  ExFatImageBuilder image;
  const uint32_t bpc = image.bytesPerCluster();
  // A fragmented file whose chain the FAT still holds, around live files in the gaps.
  const auto gapA = image.AddFile(image.Root(), "gap a.bin", Pattern(bpc, 6));
  ASSERT_TRUE(gapA);
  const uint32_t first = gapA->clusters.front() + 1;
  const std::string fragmented = Pattern(3 * bpc - 100, 7);
  ExFatImageBuilder::FileOptions chained;
  chained.noFatChain = false;
  chained.clusters = {first, first + 2, first + 4};
  const auto frag = image.AddFile(image.Root(), "fragmented.bin", fragmented, chained);
  ASSERT_TRUE(frag);
  ExFatImageBuilder::FileOptions gapB;
  gapB.clusters = {first + 1};
  ASSERT_TRUE(image.AddFile(image.Root(), "gap b.bin", Pattern(bpc, 8), gapB));
  gapB.clusters = {first + 3};
  ASSERT_TRUE(image.AddFile(image.Root(), "gap c.bin", Pattern(bpc, 9), gapB));

  // Written only partly: the bytes past the valid length read as zeros.
  ExFatImageBuilder::FileOptions partly;
  partly.validDataLength = 1000;
  const std::string preallocated = Pattern(2 * bpc, 10);
  const auto pre = image.AddFile(image.Root(), "preallocated.bin", preallocated, partly);
  ASSERT_TRUE(pre);

  // A deleted directory with a file in it and one deleted before it.
  const uint32_t trashEntry = image.NextEntryIndex(image.Root());
  const auto trash = image.MakeDirectory(image.Root(), "Trash Dir", 2);
  ASSERT_TRUE(trash);
  const auto inside = image.AddFile(*trash, "inside.txt", Pattern(900, 11));
  const auto before = image.AddFile(*trash, "deleted first.txt", Pattern(300, 12));
  ASSERT_TRUE(inside && before && image.Delete(*trash, before->entryIndex));
  ASSERT_TRUE(image.Delete(image.Root(), trashEntry));
  // The tree deleted from its top: the file inside keeps its set as it was, its clusters freed.
  for (const uint32_t c : inside->clusters) ASSERT_TRUE(image.SetInUse(c, false));
  // Deleted last, so that nothing added above takes their clusters.
  ASSERT_TRUE(image.Delete(image.Root(), frag->entryIndex));
  ASSERT_TRUE(image.Delete(image.Root(), pre->entryIndex));

  ExFatScan scan(image);
  EXPECT_TRUE(scan.user.messages.empty());
  ASSERT_NE(scan.Find("fragmented.bin"), nullptr);
  EXPECT_EQ(scan.Find("fragmented.bin")->condition, 0) << "the chain's clusters are free";
  ASSERT_NE(scan.Find("Trash Dir"), nullptr);
  EXPECT_EQ(scan.Find("Trash Dir")->kind, ENTRY_DELETED_DIR);
  ASSERT_NE(scan.Find("Trash Dir/inside.txt"), nullptr);
  ASSERT_NE(scan.Find("Trash Dir/deleted first.txt"), nullptr);
  EXPECT_EQ(scan.Find("preallocated.bin")->validDataLength, 1000u);

  const fs::path out = scan.dir / "out";
  const ToolResult recovered = RunTool({SV_CLI_PATH, "recover", "--all", "--to", out.string(), scan.path});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  EXPECT_TRUE(ReadAll(out / "fragmented.bin") == fragmented);
  std::string expected = preallocated.substr(0, 1000) + std::string(preallocated.size() - 1000, '\0');
  const std::string got = ReadAll(out / "preallocated.bin");
  size_t differs = 0;
  while (differs < std::min(got.size(), expected.size()) && got[differs] == expected[differs]) ++differs;
  EXPECT_TRUE(got == expected) << got.size() << " bytes, first difference at " << differs;
  EXPECT_TRUE(ReadAll(out / "Trash Dir" / "inside.txt") == Pattern(900, 11));
  EXPECT_TRUE(ReadAll(out / "Trash Dir" / "deleted first.txt") == Pattern(300, 12));
  EXPECT_EQ(Listing(out), (std::set<std::string>{"Trash Dir", "fragmented.bin", "preallocated.bin"}));
}

TEST(ExFatRecovery, UnderMatchAndReportChooseAmongTheRecordsAsOnFat) {
  ExFatImageBuilder image;
  const auto top = image.AddFile(image.Root(), "top.bin", Pattern(800, 13));
  const auto photos = image.MakeDirectory(image.Root(), "Photos");
  ASSERT_TRUE(top && photos);
  const auto one = image.AddFile(*photos, "one.jpg", Pattern(1200, 14));
  const auto two = image.AddFile(*photos, "two.txt", Pattern(90, 15));
  ASSERT_TRUE(one && two);
  ASSERT_TRUE(image.Delete(*photos, one->entryIndex) && image.Delete(*photos, two->entryIndex));
  ASSERT_TRUE(image.Delete(image.Root(), top->entryIndex));
  ExFatScan scan(image);

  const fs::path under = scan.dir / "under";
  const fs::path report = scan.dir / "report.json";
  ASSERT_TRUE(ToolSucceeds({SV_CLI_PATH, "recover", "--under", "Photos", "--report", report.string(), "--to",
                            under.string(), scan.path}));
  EXPECT_EQ(Listing(under / "Photos"), (std::set<std::string>{"one.jpg", "two.txt"}));
  EXPECT_FALSE(fs::exists(under / "top.bin"));
  EXPECT_TRUE(ReadAll(under / "Photos" / "one.jpg") == Pattern(1200, 14));
  const std::string json = ReadAll(report);
  EXPECT_NE(json.find("\"path\": \"Photos/one.jpg\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"recovered\": 2"), std::string::npos) << json;

  const fs::path matched = scan.dir / "matched";
  ASSERT_TRUE(ToolSucceeds({SV_CLI_PATH, "recover", "--match", "*.bin", "--to", matched.string(), scan.path}));
  EXPECT_EQ(Listing(matched), (std::set<std::string>{"top.bin"}));
}

TEST(ExFatRecovery, AFirstClusterTakenSinceTheScanIsSpaceInUse) {
  ExFatImageBuilder image = VolumeWithOneDeletedFile();
  ExFatScan scan(image);
  const DeletedEntry* lost = scan.Find("lost.txt");
  ASSERT_NE(lost, nullptr);
  // The volume changes under the scan: the cluster is taken again.
  {
    std::fstream file(scan.path, std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t bitmapAt = (uint64_t{image.clusterHeapOffset()} + image.bitmapCluster() - 2) * image.bytesPerSector();
    const uint32_t bit = lost->startCluster - 2;
    file.seekg(static_cast<std::streamoff>(bitmapAt + bit / 8));
    char byte = 0;
    file.read(&byte, 1);
    byte = static_cast<char>(byte | (1 << (bit % 8)));
    file.seekp(static_cast<std::streamoff>(bitmapAt + bit / 8));
    file.write(&byte, 1);
  }
  CExFatVolume& scanner = *scan.document->exFatScanner;
  ASSERT_EQ(scanner.LoadFat(), 0);
  int32_t index = -1;
  for (int32_t i = 0; i < scanner.entries->GetSize(); ++i) {
    if (std::string((*scanner.entries)[i].name) == "lost.txt") index = i;
  }
  ASSERT_GE(index, 0);
  EXPECT_EQ(scanner.RecoverFile(index), RECOVER_SPACE_IN_USE);
}

}  // namespace
