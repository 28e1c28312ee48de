// The search for the unlinked clusters of deleted directories: real volumes from mkfs.fat
// and mtools whose deleted directories had grown past one cluster, builder-made volumes
// for what mtools cannot make (no evidence, data that looks like a directory, crafted
// volumes), and the record array without the search.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "format/LittleEndian.h"
#include "recovery/RecoverResult.h"
#include "scan/DeletedEntry.h"
#include "scan/LostDirectoryClusters.h"
#include "scan/RecordPaths.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempDir.h"
#include "document/DezUzerDoc.h"
#include "volume/FatScannerCore.h"

namespace {

namespace fs = std::filesystem;
using Slot = FatImageBuilder::Slot;

constexpr char kVolumeLetter = 'C';
constexpr const char* kDestination = "D:\\";
constexpr const char* kLostPrefix = "Lost directory cluster ";

struct Listed {
  int32_t kind;
  uint32_t size;
  uint32_t startCluster;
};

// One scan of an image through the document, with or without the search, and recovery of
// chosen records into a destination of its own.
fs::path MadeDirectory(const fs::path& path) {
  fs::create_directories(path);
  return path;
}

class Scanned {
 public:
  Scanned(const std::string& image, bool deep)
      : out_(MadeDirectory(dir_ / "out")), fixture_(image, kVolumeLetter, {"D=" + out_.string()}) {
    DocumentSetup setup;
    setup.user = &user_;
    document_ = std::make_unique<CDezUzerDoc>(setup);
    document_->searchLostClusters = deep ? 1 : 0;
    std::snprintf(document_->destinationPath, DESTINATION_PATH_SIZE, "%s", kDestination);
    document_->OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(kVolumeLetter - 'A'));
  }

  const CDeletedEntryArray& entries() const { return *document_->CurrentEntries(); }
  const std::vector<ShownMessage>& messages() const { return user_.messages; }

  // Deleted files and directories by record path.
  std::map<std::string, Listed> Deleted() const {
    std::map<std::string, Listed> found;
    const std::vector<std::string> paths = RecordPaths(entries());
    for (int32_t i = 0; i < entries().GetSize(); ++i) {
      const DeletedEntry& r = entries()[i];
      if (r.kind != ENTRY_DELETED_FILE && r.kind != ENTRY_DELETED_DIR) continue;
      found[paths[static_cast<size_t>(i)]] =
          Listed{r.kind, r.kind == ENTRY_DELETED_FILE ? r.fileSize : 0, r.startCluster};
    }
    return found;
  }

  // Recovers the deleted file at path and gives back its bytes (empty when it failed).
  std::vector<uint8_t> Recover(const std::string& path) {
    const std::vector<std::string> paths = RecordPaths(entries());
    for (int32_t i = 0; i < entries().GetSize(); ++i) {
      if (paths[static_cast<size_t>(i)] != path || entries()[i].kind != ENTRY_DELETED_FILE) continue;
      const int code = document_->CurrentScanner()->RecoverFile(i);
      const std::set<std::string> landed = Listing(out_);
      std::vector<uint8_t> bytes;
      if (code == RECOVER_OK && landed.size() == 1) bytes = ReadFileBytes(out_ / *landed.begin());
      for (const std::string& name : landed) fs::remove(out_ / name);
      return bytes;
    }
    return {};
  }

 private:
  TempDir dir_;
  fs::path out_;
  ScanFixture fixture_;
  RecordingUser user_;
  std::unique_ptr<CDezUzerDoc> document_;
};

// The search run on its own over an image file, reads counted.
struct SearchRun {
  // toReadableEnd: the search is told where the image ends, as the sector device sees it.
  explicit SearchRun(const std::string& image, bool toReadableEnd = false) : fixture(image, kVolumeLetter) {
    if (toReadableEnd) readableSectors = fixture.device()->ReadableSectors(kVolumeLetter);
    scanner = fixture.ScanFat();
    clusters = scanner->Clusters();
    const std::string path = image;
    const uint32_t sectorBytes = scanner->bytesPerSector;
    search = std::make_unique<LostDirectoryClusters>(
        clusters, [this, path, sectorBytes](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
          const size_t bytes = size_t{count} * sectorBytes;
          ++readCalls;
          if (buffer.size() < bytes) return false;
          // Past the end of the file a read fails, as the sector device's does.
          if (uint64_t{first} * sectorBytes + bytes > fs::file_size(path)) return false;
          const std::vector<uint8_t> read = ReadFileRange(path, uint64_t{first} * sectorBytes, bytes);
          if (read.size() != bytes) return false;
          std::copy(read.begin(), read.end(), buffer.begin());
          sectorsRead += count;
          return true;
        },
        nullptr, readableSectors);
    search->Search();
  }
  uint32_t FreeClusters() const {
    uint32_t free = 0;
    for (uint32_t c = 2; c < clusters.Geometry().clusterLimit; ++c) free += clusters.Entry(c) == 0 ? 1 : 0;
    return free;
  }

  ScanFixture fixture;
  std::unique_ptr<CFatVolume> scanner;
  ClusterMap clusters{VolumeGeometry{}, std::span<const uint16_t>{}, 0};
  uint64_t sectorsRead = 0;
  uint64_t readCalls = 0;  // also those that failed
  uint64_t readableSectors = LostDirectoryClusters::kWholeVolume;
  std::unique_ptr<LostDirectoryClusters> search;
};

// ---------------------------------------------------------------------------------------
// Real volumes: FAT16 of 512-byte clusters (16 slots a cluster), so that a directory of a
// few long-named files outgrows its first cluster. Every file is written by its own mcopy,
// so its data lies between the directory's growths.

struct RealFile {
  std::string path;  // as the record path gives it
  std::vector<uint8_t> contents;
};

class RealDeepVolume : public testing::Test {
 protected:
  void SetUp() override {
    image_ = std::make_unique<RealImage>((dir_ / "volume.img").string());
    ASSERT_TRUE(image_->Format(FatType::kFat16, 16 << 20, {"-s", "1"}));
  }
  void Put(const std::string& path, size_t size, uint32_t seed) {
    const std::string host = (dir_ / ("host" + std::to_string(seed))).string();
    std::vector<uint8_t> contents = SeededContent(size, seed);
    WriteFileBytes(host, contents);
    ASSERT_TRUE(image_->CopyIn(host, "::/" + path));
    files_.push_back({path, std::move(contents)});
  }
  // Every file written under prefix: listed at its path with its size, and recovered
  // byte for byte.
  void ExpectAllAtTheirPaths(Scanned& scan, const std::string& prefix) {
    const std::map<std::string, Listed> deleted = scan.Deleted();
    int checked = 0;
    for (const RealFile& file : files_) {
      if (file.path.rfind(prefix, 0) != 0) continue;
      ++checked;
      const auto it = deleted.find(file.path);
      ASSERT_NE(it, deleted.end()) << file.path;
      EXPECT_EQ(it->second.kind, ENTRY_DELETED_FILE) << file.path;
      EXPECT_EQ(it->second.size, file.contents.size()) << file.path;
      EXPECT_EQ(scan.Recover(file.path), file.contents) << file.path;
    }
    EXPECT_GT(checked, 0);
    for (const auto& [path, listed] : deleted) EXPECT_EQ(path.find(kLostPrefix), std::string::npos) << path;
  }
  size_t CountUnder(const std::map<std::string, Listed>& deleted, const std::string& prefix) const {
    size_t n = 0;
    for (const auto& [path, listed] : deleted) n += (listed.kind == ENTRY_DELETED_FILE && path.rfind(prefix, 0) == 0) ? 1 : 0;
    return n;
  }

  TempDir dir_;
  std::unique_ptr<RealImage> image_;
  std::vector<RealFile> files_;
};

// "." and "..", then four slots a file: three files fit the first cluster, the fourth
// name starts in it and ends in the second, and ten files take three clusters.
TEST_F(RealDeepVolume, DirectoryOfThreeClustersComesBackWhole) {
  ASSERT_TRUE(image_->MakeDir("::/Holiday Album"));
  for (uint32_t i = 0; i < 10; ++i) {
    Put("Holiday Album/Picture number " + std::to_string(10 + i) + " of us.jpg", 700 + 37 * i, 100 + i);
  }
  Put("Kept outside the album.txt", 900, 99);
  ASSERT_TRUE(image_->DeleteTree("::/Holiday Album"));

  Scanned plain(image_->path(), false);
  Scanned deep(image_->path(), true);
  EXPECT_TRUE(deep.messages().empty());
  // Without the search only the first cluster's three files are seen.
  EXPECT_EQ(CountUnder(plain.Deleted(), "Holiday Album/"), 3u);
  EXPECT_EQ(CountUnder(deep.Deleted(), "Holiday Album/"), 10u);
  ExpectAllAtTheirPaths(deep, "Holiday Album/");
  // The live file is not listed.
  EXPECT_EQ(deep.Deleted().count("Kept outside the album.txt"), 0u);
}

TEST_F(RealDeepVolume, SubdirectoryInAContinuationClusterKeepsItsTree) {
  ASSERT_TRUE(image_->MakeDir("::/Work Folder"));
  // Five names of three slots after "." and "..": the subfolder's entry stands in the
  // folder's second cluster.
  for (uint32_t i = 0; i < 5; ++i) Put("Work Folder/Report draft " + std::to_string(i) + ".docx", 1500, 200 + i);
  ASSERT_TRUE(image_->MakeDir("::/Work Folder/Inner Things"));
  for (uint32_t i = 0; i < 5; ++i) Put("Work Folder/Inner Things/Inner note " + std::to_string(i) + ".txt", 600, 300 + i);
  Put("Work Folder/Written after the subfolder.txt", 800, 400);
  ASSERT_TRUE(image_->DeleteTree("::/Work Folder"));

  Scanned plain(image_->path(), false);
  EXPECT_EQ(CountUnder(plain.Deleted(), "Work Folder/Inner Things/"), 0u);
  Scanned deep(image_->path(), true);
  const std::map<std::string, Listed> deleted = deep.Deleted();
  ASSERT_EQ(deleted.count("Work Folder/Inner Things"), 1u);
  EXPECT_EQ(deleted.at("Work Folder/Inner Things").kind, ENTRY_DELETED_DIR);
  ExpectAllAtTheirPaths(deep, "Work Folder/");
}

// A name of 43 characters takes four long-name slots and its entry; after "." and ".."
// and three names of 31 characters (three slots and the entry) it starts at slot 14 of 16.
TEST_F(RealDeepVolume, LongNameSplitAcrossTwoClustersKeepsItsName) {
  ASSERT_TRUE(image_->MakeDir("::/Split"));
  for (uint32_t i = 0; i < 3; ++i) Put("Split/First cluster file number " + std::to_string(i) + ".bin", 512, 500 + i);
  const std::string longName = "Split/This name runs on into the next cluster.txt";
  Put(longName, 1234, 600);
  ASSERT_TRUE(image_->DeleteTree("::/Split"));

  // The name's slots really stand in two clusters: the second one begins with a slot.
  SearchRun run(image_->path());
  bool splitSeen = false;
  for (uint32_t c = 2; c < run.clusters.Geometry().clusterLimit; ++c) {
    const uint32_t next = run.search->Successor(c);
    if (next == 0) continue;
    const auto content = run.search->Content(next);
    splitSeen = splitSeen || content[DIR_ATTRIBUTES] == ATTR_LONG_NAME;
  }
  EXPECT_TRUE(splitSeen);
  EXPECT_GE(run.search->Done().nameLinks, 1u);

  Scanned deep(image_->path(), true);
  const std::map<std::string, Listed> deleted = deep.Deleted();
  EXPECT_EQ(deleted.count(longName), 1u);
  ExpectAllAtTheirPaths(deep, "Split/");
}

// mtools gives a later file the deleted directory's first cluster: its other two clusters
// lose every tie to a directory and are listed in one folder of ours, their chain kept.
TEST_F(RealDeepVolume, ClustersWhoseDirectoryIsOverwrittenGoToALostFolder) {
  ASSERT_TRUE(image_->MakeDir("::/Album"));
  for (uint32_t i = 0; i < 10; ++i) Put("Album/Picture number " + std::to_string(10 + i) + " of us.jpg", 700, 800 + i);
  ASSERT_TRUE(image_->DeleteTree("::/Album"));
  Put("Written later.txt", 400, 900);

  Scanned deep(image_->path(), true);
  const std::map<std::string, Listed> deleted = deep.Deleted();
  std::vector<std::string> folders;
  for (const auto& [path, listed] : deleted) {
    if (listed.kind == ENTRY_DELETED_DIR) folders.push_back(path);
  }
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].rfind(kLostPrefix, 0), 0u) << folders[0];
  EXPECT_EQ(deleted.count("Written later.txt"), 0u);
  // The names from the fifth on stand wholly in the second and third clusters (the fifth's
  // name begins in the overwritten first one).
  int checked = 0;
  for (const RealFile& file : files_) {
    if (file.path.rfind("Album/", 0) != 0 || file.path < "Album/Picture number 14") continue;
    ++checked;
    const std::string path = folders[0] + "/" + file.path.substr(6);
    ASSERT_EQ(deleted.count(path), 1u) << path;
    EXPECT_EQ(deleted.at(path).size, file.contents.size()) << path;
    EXPECT_EQ(deep.Recover(path), file.contents) << path;
  }
  EXPECT_EQ(checked, 6);
  for (const auto& [path, listed] : deleted) EXPECT_NE(path.rfind("Album", 0), 0u) << path;
}

// Every cluster of the volume that is free is read once, in few reads; the kept ones are
// the deleted directory's.
TEST_F(RealDeepVolume, EachFreeClusterIsReadOnceInLargeReads) {
  ASSERT_TRUE(image_->MakeDir("::/Album"));
  for (uint32_t i = 0; i < 10; ++i) Put("Album/Picture number " + std::to_string(10 + i) + " of us.jpg", 700, 700 + i);
  ASSERT_TRUE(image_->DeleteTree("::/Album"));
  SearchRun run(image_->path());
  const LostDirectoryClusters::Work& work = run.search->Done();
  EXPECT_EQ(work.clustersRead, run.FreeClusters());
  EXPECT_EQ(work.failedReads, 0u);
  // 1 MiB a read, and a few more where used clusters split the free space.
  EXPECT_LE(work.readCalls, run.FreeClusters() / 2048 + 4);
  EXPECT_EQ(work.candidates, 3u);
  EXPECT_EQ(work.nameLinks + work.allocationLinks + work.parentLinks, 2u);
}

// An image cut short of what its boot sector claims: the blocks behind the end fail and
// are read by halves up to the end, and every free cluster is either read or left out.
TEST_F(RealDeepVolume, AShortImageIsReadUpToItsEnd) {
  ASSERT_TRUE(image_->MakeDir("::/Album"));
  for (uint32_t i = 0; i < 24; ++i) Put("Album/Picture number " + std::to_string(i) + " of the summer.jpg", 700 + 300 * i, 40 + i);
  ASSERT_TRUE(image_->DeleteTree("::/Album"));
  fs::resize_file(image_->path(), fs::file_size(image_->path()) * 6 / 10);
  SearchRun run(image_->path());
  const LostDirectoryClusters::Work& work = run.search->Done();
  EXPECT_GT(work.failedReads, 0u);
  EXPECT_GT(work.clustersUnread, 0u);
  EXPECT_GT(work.clustersRead, 0u);
  EXPECT_EQ(work.clustersRead + work.clustersUnread, run.FreeClusters());
}

// The same image with its readable end known, as the sector device gives it: nothing past
// the end is tried, the free clusters before it are read in whole blocks, those behind it
// are counted, and the deleted directory's clusters in front of the cut are still found.
TEST_F(RealDeepVolume, AnImageCutShortIsSearchedToItsEndAndWhatLiesPastIsCounted) {
  ASSERT_TRUE(image_->MakeDir("::/Album"));
  for (uint32_t i = 0; i < 10; ++i) Put("Album/Picture number " + std::to_string(10 + i) + " of us.jpg", 700, 700 + i);
  ASSERT_TRUE(image_->DeleteTree("::/Album"));
  const uint64_t cutBytes = fs::file_size(image_->path()) * 6 / 10;
  fs::resize_file(image_->path(), cutBytes);
  SearchRun run(image_->path(), true);
  ASSERT_EQ(run.readableSectors, cutBytes / 512);
  const LostDirectoryClusters::Work& work = run.search->Done();
  EXPECT_EQ(work.failedReads, 0u);
  EXPECT_EQ(work.clustersUnread, 0u);
  EXPECT_GT(work.clustersPastEnd, 0u);
  EXPECT_EQ(work.clustersRead + work.clustersPastEnd, run.FreeClusters());
  EXPECT_EQ(run.readCalls, work.readCalls);
  EXPECT_LE(work.readCalls, cutBytes / (1 << 20) + 4);
  EXPECT_EQ(work.candidates, 3u);
}

// A crafted FAT16 volume of 4 KiB sectors that declares 69 GB, extended to 256 MiB as the
// volume fuzz target extends it: the data area starts past the end, so the search has
// nothing to read and tries nothing, where it once failed a read for every block of the
// declared clusters. Through the CLI the summary counts them all as past the end.
TEST(LostClusterBounds, ADeclaredVolumeFarBeyondTheImageCostsWhatTheImageHolds) {
  TempDir dir;
  const fs::path image = dir / "deep-search-slow.img";
  fs::copy_file(fs::path(SV_SOURCE_DIR) / "fuzz/corpus/volume/deep-search-slow.volume", image);
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  fs::resize_file(image, uint64_t{256} << 20);

  SearchRun run(image.string(), true);
  ASSERT_EQ(run.readableSectors, (uint64_t{256} << 20) / 4096);
  ASSERT_GT(run.clusters.Geometry().clusterLimit, 1000000u) << "the boot sector declares millions of clusters";
  const LostDirectoryClusters::Work& work = run.search->Done();
  EXPECT_EQ(run.readCalls, 0u);
  EXPECT_EQ(work.clustersRead + work.clustersPastEnd, run.FreeClusters());

  const ToolResult deep = RunTool({SV_CLI_PATH, "scan", "--deep", "--json", image.string()});
  EXPECT_TRUE(deep.exitCode == 0 || deep.exitCode == 1) << deep.exitCode << deep.err;
  EXPECT_NE(deep.out.find("\"lostClusterSearch\": {\"freeClustersRead\": 0, \"freeClustersPastEnd\": " +
                          std::to_string(run.FreeClusters()) + "}"),
            std::string::npos)
      << deep.out.substr(0, 2000);
}

// ---------------------------------------------------------------------------------------
// Builder-made volumes.

// A deleted directory of two clusters whose first cluster a later file took: its second
// cluster has nothing to tie it to a directory, so its entries go to a folder of ours.
TEST(LostDirectoryClusterFolder, ClusterWithoutEvidenceGoesToALostFolder) {
  FatImageBuilder b(FatImageLayout::Fat16(8192, 1));
  const auto gone = b.MakeDirectory(b.Root(), "GONE", 2).value();
  ASSERT_EQ(b.Fat(gone.cluster), gone.cluster + 1);
  // Seven files of three slots fill slots 2..22: the fifth's entry opens the second
  // cluster (its long name stays in the first), the last two stand wholly in it.
  std::map<std::string, std::vector<uint8_t>> contents;
  for (uint32_t i = 0; i < 7; ++i) {
    const std::string name = "Lost letter " + std::to_string(i) + ".txt";
    contents[name] = SeededContent(300 + 100 * i, 40 + i);
    ASSERT_TRUE(b.AddFile(gone, name, contents[name]));
  }
  ASSERT_TRUE(b.DeleteTree(b.Root(), gone.slotIndex));
  // A later file took the directory's first cluster.
  ASSERT_TRUE(b.AddFileInClusters(b.Root(), "NEW.BIN", std::vector<uint8_t>(512, 'n'), {gone.cluster}));
  TempDir dir;
  const std::string path = (dir / "lost.img").string();
  ASSERT_TRUE(b.WriteTo(path));

  Scanned plain(path, false);
  for (const auto& [p, listed] : plain.Deleted()) EXPECT_EQ(p.find("Lost letter"), std::string::npos) << p;
  Scanned deep(path, true);
  const std::map<std::string, Listed> deleted = deep.Deleted();
  char folder[64];
  std::snprintf(folder, sizeof folder, "%s%04u", kLostPrefix, gone.cluster + 1);
  ASSERT_EQ(deleted.count(folder), 1u);
  EXPECT_EQ(deleted.at(folder).kind, ENTRY_DELETED_DIR);
  EXPECT_EQ(deleted.at(folder).startCluster, gone.cluster + 1);
  const DeletedEntry* record = FindRecord(deep.entries(), folder);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->depth, 1);
  // Only the files whose entries stand in the second cluster, with their long names.
  size_t inFolder = 0;
  for (const auto& [p, listed] : deleted) inFolder += p.rfind(std::string(folder) + "/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(inFolder, 3u);
  for (const std::string name : {"Lost letter 5.txt", "Lost letter 6.txt"}) {
    const std::string p = std::string(folder) + "/" + name;
    ASSERT_EQ(deleted.count(p), 1u) << p;
    EXPECT_EQ(deleted.at(p).size, contents[name].size());
    EXPECT_EQ(deep.Recover(p), contents[name]) << p;
  }
}

// Directory slots as a file's data: the search keeps the cluster while every slot is
// plausible, and not when one slot is not.
class DirectoryLookalike : public testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(DirectoryLookalike, OnlyAWholeRunOfPlausibleSlotsIsKept) {
  const int spoiled = GetParam().second;
  FatImageBuilder b(FatImageLayout::Fat16(8192, 1));
  std::vector<uint8_t> data;
  for (int i = 0; i < 16; ++i) {
    std::string name11 = "REC" + std::to_string(10 + i);
    name11.resize(8, ' ');
    Slot s = FatImageBuilder::ShortEntry(name11 + "DAT", FatImageBuilder::kAttrArchive, 0, 0);
    s[0] = FatImageBuilder::kDeletedMark;
    if (i == spoiled) s[24] = 0;  // a date of 0: not a date any system writes
    data.insert(data.end(), s.begin(), s.end());
  }
  const auto file = b.AddFile(b.Root(), "TABLE.DAT", data).value();
  ASSERT_TRUE(b.Delete(b.Root(), file.slotIndex));
  TempDir dir;
  const std::string path = (dir / "lookalike.img").string();
  ASSERT_TRUE(b.WriteTo(path));

  SearchRun run(path);
  EXPECT_EQ(run.search->IsKept(file.firstCluster), spoiled < 0);
  Scanned plain(path, false);
  Scanned deep(path, true);
  size_t lostFolders = 0;
  for (const auto& [p, listed] : deep.Deleted()) {
    lostFolders += (listed.kind == ENTRY_DELETED_DIR && p.rfind(kLostPrefix, 0) == 0) ? 1 : 0;
  }
  EXPECT_EQ(lostFolders, spoiled < 0 ? 1u : 0u);
  if (spoiled >= 0) {
    EXPECT_EQ(deep.entries().Serialize(), plain.entries().Serialize());
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, DirectoryLookalike,
                         testing::Values(std::pair<const char*, int>{"AllPlausible", -1},
                                         std::pair<const char*, int>{"FirstSlotSpoiled", 0},
                                         std::pair<const char*, int>{"MiddleSlotSpoiled", 7},
                                         std::pair<const char*, int>{"LastSlotSpoiled", 15}),
                         [](const auto& info) { return std::string(info.param.first); });

// ---------------------------------------------------------------------------------------
// Crafted volumes: the work stays in proportion to the clusters, whatever they hold.

Slot DeletedShort(const std::string& name11, uint32_t start = 0, uint32_t size = 0, uint8_t attributes = 0x20) {
  Slot s = FatImageBuilder::ShortEntry(name11, attributes, start, size);
  s[0] = FatImageBuilder::kDeletedMark;
  return s;
}

std::string NumberedName(char first, uint32_t n) {
  std::string digits = std::to_string(n % 10000000);
  digits.insert(0, 7 - digits.size(), '0');
  return first + digits + "TXT";
}

// The floppy with every free cluster written by fill(cluster, slots).
template <typename Fill>
std::string CraftedFloppy(const TempDir& dir, const std::string& name, Fill fill) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  for (uint32_t c = 2; c < b.clusterLimit(); ++c) {
    std::vector<uint8_t> bytes;
    for (const Slot& s : fill(c)) bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.resize(b.bytesPerCluster(), 0);
    const uint64_t offset = (uint64_t{c} - 2 + b.firstDataSector()) * 512;
    b.Poke(offset, bytes);
  }
  const std::string path = (dir / name).string();
  b.WriteTo(path);
  return path;
}

size_t CountKind(const CDeletedEntryArray& entries, int32_t kind) {
  size_t n = 0;
  for (const DeletedEntry& r : entries.Records()) n += r.kind == kind ? 1 : 0;
  return n;
}

// Every free cluster a full directory cluster of sixteen deleted entries.
TEST(LostClusterBounds, EveryFreeClusterADirectory) {
  TempDir dir;
  const std::string path = CraftedFloppy(dir, "all.img", [](uint32_t c) {
    std::vector<Slot> slots;
    for (uint32_t k = 0; k < 16; ++k) slots.push_back(DeletedShort(NumberedName('A', c * 16 + k)));
    return slots;
  });
  SearchRun run(path);
  const LostDirectoryClusters::Work& work = run.search->Done();
  const uint32_t free = run.FreeClusters();
  EXPECT_EQ(work.clustersRead, free);
  EXPECT_EQ(work.candidates, free);
  EXPECT_LE(work.readCalls, free / 2048 + 1);
  // Linking looks at a bounded number of successors for each cluster.
  EXPECT_LE(work.proposalsTried, 4u * free);

  Scanned deep(path, true);
  // Each entry listed once, however the clusters were linked.
  EXPECT_EQ(CountKind(deep.entries(), ENTRY_DELETED_FILE), 16u * free);
  std::set<uint32_t> folders;
  for (const DeletedEntry& r : deep.entries().Records()) {
    if (r.kind == ENTRY_DELETED_DIR) {
      EXPECT_TRUE(folders.insert(r.startCluster).second) << r.startCluster;
    }
  }
}

// First clusters of directories whose ".." entries and subdirectory entries name each
// other in a ring, and a cluster whose subdirectories name different parents.
TEST(LostClusterBounds, LoopsOfDotDotEntriesEnd) {
  TempDir dir;
  constexpr uint32_t kRing = 40;
  constexpr uint32_t kFirst = 10;
  const std::string path = CraftedFloppy(dir, "ring.img", [&](uint32_t c) {
    std::vector<Slot> slots;
    if (c >= kFirst && c < kFirst + kRing) {
      const uint32_t next = kFirst + (c - kFirst + 1) % kRing;
      const uint32_t previous = kFirst + (c - kFirst + kRing - 1) % kRing;
      slots.push_back(FatImageBuilder::ShortEntry(".", 0x10, c, 0));
      slots.push_back(FatImageBuilder::ShortEntry("..", 0x10, previous, 0));
      slots.push_back(DeletedShort(NumberedName('R', c), next, 0, 0x10));
      for (uint32_t k = 3; k < 16; ++k) slots.push_back(DeletedShort(NumberedName('F', c * 16 + k)));
    } else if (c == kFirst + kRing) {
      for (uint32_t k = 0; k < 16; ++k) slots.push_back(DeletedShort(NumberedName('M', k), kFirst + k, 0, 0x10));
    }
    return slots;
  });
  SearchRun run(path);
  EXPECT_EQ(run.search->Done().candidates, kRing + 1);
  EXPECT_EQ(run.search->Done().parentLinks, 0u);

  Scanned deep(path, true);
  std::map<uint32_t, int> asDirectory;
  for (const DeletedEntry& r : deep.entries().Records()) {
    if (r.kind == ENTRY_DELETED_DIR) ++asDirectory[r.startCluster];
  }
  for (uint32_t c = kFirst; c < kFirst + kRing; ++c) EXPECT_EQ(asDirectory[c], 1) << c;
  EXPECT_EQ(CountKind(deep.entries(), ENTRY_DELETED_FILE), 13u * kRing);
}

// Every free cluster ends in the long name of an entry that opens the next one: one chain
// through the whole volume, walked once.
TEST(LostClusterBounds, ContinuationChainThroughTheWholeVolume) {
  TempDir dir;
  const std::string path = CraftedFloppy(dir, "chain.img", [](uint32_t c) {
    std::vector<Slot> slots;
    slots.push_back(DeletedShort(NumberedName('C', c)));
    for (uint32_t k = 1; k < 14; ++k) slots.push_back(DeletedShort(NumberedName('P', c * 16 + k)));
    const std::string next = NumberedName('C', c + 1);
    const std::string longName = "Chained file " + next.substr(1, 7) + ".txt";
    for (Slot s : FatImageBuilder::LongNameSlots(longName, FatImageBuilder::ShortNameChecksum(next))) {
      s[0] = FatImageBuilder::kDeletedMark;
      slots.push_back(s);
    }
    return slots;
  });
  SearchRun run(path);
  const uint32_t free = run.FreeClusters();
  EXPECT_EQ(run.search->Done().candidates, free);
  EXPECT_EQ(run.search->Done().nameLinks, free - 1);
  EXPECT_LE(run.search->Done().proposalsTried, 4u * free);

  Scanned deep(path, true);
  EXPECT_EQ(CountKind(deep.entries(), ENTRY_DELETED_DIR), 1u);
  EXPECT_EQ(CountKind(deep.entries(), ENTRY_DELETED_FILE), 14u * free);
  char folder[64];
  std::snprintf(folder, sizeof folder, "%s%04u", kLostPrefix, 2u);
  EXPECT_EQ(deep.Deleted().count(std::string(folder) + "/Chained file 0000100.txt"), 1u);
}

// A deleted directory whose continuation lies in front of it, where the allocation order
// cannot lead: only the ".." of the subdirectory that the continuation holds ties it to
// the directory. A ".." that names another directory leaves it in a lost folder.
struct ParentCase {
  const char* name;
  bool dotDotNamesTheDirectory;
};
class ContinuationByParent : public testing::TestWithParam<ParentCase> {};

TEST_P(ContinuationByParent, SubdirectoryDotDotDecides) {
  constexpr uint32_t kDirectory = 40;
  constexpr uint32_t kContinuation = 30;
  constexpr uint32_t kSubdirectory = 50;
  constexpr uint32_t kOther = 60;
  FatImageBuilder b(FatImageLayout::Floppy144());
  auto putCluster = [&](uint32_t c, const std::vector<Slot>& slots) {
    std::vector<uint8_t> bytes;
    for (const Slot& s : slots) bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.resize(b.bytesPerCluster(), 0);
    ASSERT_TRUE(b.Poke((uint64_t{c} - 2 + b.firstDataSector()) * 512, bytes));
  };
  ASSERT_TRUE(b.WriteSlot(b.Root(), 0, DeletedShort("DEEPDIR    ", kDirectory, 0, 0x10)));
  std::vector<Slot> first = {FatImageBuilder::ShortEntry(".", 0x10, kDirectory, 0),
                             FatImageBuilder::ShortEntry("..", 0x10, 0, 0)};
  for (uint32_t k = 0; k < 14; ++k) first.push_back(DeletedShort(NumberedName('F', k)));
  putCluster(kDirectory, first);
  putCluster(kContinuation, {DeletedShort("SUB        ", kSubdirectory, 0, 0x10), DeletedShort(NumberedName('G', 1)),
                             DeletedShort(NumberedName('G', 2))});
  const uint32_t parent = GetParam().dotDotNamesTheDirectory ? kDirectory : kOther;
  putCluster(kSubdirectory, {FatImageBuilder::ShortEntry(".", 0x10, kSubdirectory, 0),
                             FatImageBuilder::ShortEntry("..", 0x10, parent, 0), DeletedShort("INNER   TXT")});
  TempDir dir;
  const std::string path = (dir / "parent.img").string();
  ASSERT_TRUE(b.WriteTo(path));

  SearchRun run(path);
  EXPECT_EQ(run.search->Done().parentLinks, GetParam().dotDotNamesTheDirectory ? 1u : 0u);
  Scanned deep(path, true);
  const std::map<std::string, Listed> deleted = deep.Deleted();
  char folder[64];
  std::snprintf(folder, sizeof folder, "%s%04u", kLostPrefix, kContinuation);
  const std::string under = GetParam().dotDotNamesTheDirectory ? "#EEPDIR" : folder;
  EXPECT_EQ(deleted.count(under + "/#UB/#NNER.TXT"), 1u) << under;
  EXPECT_EQ(deleted.count(under + "/#0000001.TXT"), 1u) << under;
  EXPECT_EQ(deleted.count("#EEPDIR/#0000013.TXT"), 1u);
  EXPECT_EQ(deleted.count(folder), GetParam().dotDotNamesTheDirectory ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(DotDot, ContinuationByParent,
                         testing::Values(ParentCase{"NamesTheDirectory", true}, ParentCase{"NamesAnother", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Without the search the records are the first-cluster rule's; with it, they are the same
// records with the found ones added.

bool IsSubsequence(const CDeletedEntryArray& part, const CDeletedEntryArray& whole) {
  int32_t at = 0;
  for (int32_t i = 0; i < part.GetSize(); ++i) {
    while (at < whole.GetSize() && std::memcmp(&part[i], &whole[at], sizeof(DeletedEntry)) != 0) ++at;
    if (at == whole.GetSize()) return false;
    ++at;
  }
  return true;
}

TEST(LostClusterOption, OffByDefaultAndAddsOnlyRecords) {
  EXPECT_EQ(CDezUzerDoc().searchLostClusters, 0);
  EXPECT_FALSE(TestScanHost().SearchLostClusters());

  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat16, 16 << 20, {"-s", "1"}));
  const std::string host = (dir / "host").string();
  WriteFileBytes(host, SeededContent(900, 5));
  ASSERT_TRUE(image.MakeDir("::/Many Files Here"));
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(image.CopyIn(host, "::/Many Files Here/A file called " + std::to_string(i)));
  ASSERT_TRUE(image.CopyIn(host, "::/Deleted in the root.txt"));
  ASSERT_TRUE(image.Delete("::/Deleted in the root.txt"));
  ASSERT_TRUE(image.DeleteTree("::/Many Files Here"));

  for (const std::string& path : {image.path(), std::string(SV_SAMPLE_VOLUME)}) {
    Scanned byDefault(path, false);
    Scanned deep(path, true);
    // The document's default and a host that does not know the option scan alike.
    ScanFixture fixture(path, 'E');
    TestScanHost plainHost;
    const std::unique_ptr<CFatVolume> scanner = fixture.ScanFat(&plainHost);
    EXPECT_EQ(scanner->entries->Serialize(), byDefault.entries().Serialize()) << path;
    EXPECT_TRUE(IsSubsequence(byDefault.entries(), deep.entries())) << path;
  }
  // Three slots a name after "." and "..": four of the twelve stand wholly in the first
  // cluster, and the search adds the other eight.
  Scanned byDefault(image.path(), false);
  Scanned deep(image.path(), true);
  EXPECT_EQ(CountKind(deep.entries(), ENTRY_DELETED_FILE), CountKind(byDefault.entries(), ENTRY_DELETED_FILE) + 8);
}

}  // namespace
