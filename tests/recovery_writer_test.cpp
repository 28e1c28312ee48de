// The recovery writer: deleted files copied from real and crafted volumes into a host
// directory drive, the free-sector walk, the substitute names, the destination checks and
// the medium test.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "format/LittleEndian.h"
#include "recovery/RecoverResult.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace fs = std::filesystem;

namespace {

constexpr char kVolumeLetter = 'C';
// Offset of a 16-bit sector number, counted in the volume's own sector size; it has to be
// multiplied by bytes per sector, not by 512, to find the block in the image.
constexpr size_t kFsInfoSectorField = 48;     // boot sector: sector of the FSInfo block
constexpr size_t kFsInfoNextFree = 492;       // FSInfo: where to look for free clusters
// FAT32 reserves this value in the next-free field for "not known", which leaves the allocator to
// look for itself.
constexpr uint32_t kFsInfoUnknown = 0xFFFFFFFF;

// A volume image scanned by the scanner of its width, with D: standing for a host
// directory that serves as the destination.
class ScannedVolume {
 public:
  // The scan runs in the constructor and fills exactly one of the two scanner pointers, picked by
  // fat32. The other stays null, which is why the members below branch on fat32_ before they
  // dereference. The scan's outcome is not checked here; a test asserts Scanned() before it uses
  // the volume.
  ScannedVolume(const std::string& imagePath, bool fat32, const fs::path& destination)
      : fat32_(fat32), fixture_(imagePath, kVolumeLetter, {"D=" + destination.string()}) {
    host.destination = "D:\\";
    if (fat32_) {
      v32_ = fixture_.ScanFat32(&host);
    } else {
      v16_ = fixture_.ScanFat(&host);
    }
  }

  // Checks that the scanner took the volume for the width it was built for and that neither the
  // FAT nor the boot sector failed to read. Without this a test could go on with an empty entry
  // list and blame the recovery for it.
  bool Scanned() const {
    return fat32_ ? v32_->isFat32 == 1 && v32_->fatFailed == 0 && v32_->bootReadFailed == 0
                  : v16_->isFat32 == 0 && v16_->fatFailed == 0 && v16_->bootReadFailed == 0;
  }
  int RecoverFile(int index) { return fat32_ ? v32_->RecoverFile(index) : v16_->RecoverFile(index); }
  int IsSameDisk() { return fat32_ ? v32_->IsSameDisk() : v16_->IsSameDisk(); }
  // Hands out the scanner's own array by reference, so that a test can change a record's name,
  // start cluster or size after the scan and have RecoverFile work on the changed record.
  CDeletedEntryArray& Entries() { return fat32_ ? *v32_->entries : *v16_->entries; }
  ClusterMap Clusters() const { return fat32_ ? v32_->Clusters() : v16_->Clusters(); }
  // A running count kept by the device. Tests note it before a call and compare afterwards, which
  // shows whether the call went to the volume at all.
  uint64_t ReadCalls() const { return fixture_.device()->ReadCalls(); }
  const std::string& ImagePath() const { return fixture_.imagePath(); }

  // Index of the deleted file of that name, or -1.
  int IndexOf(const std::string& name) {
    // Live files of the same name are passed over, and among several deleted ones the first wins.
    for (int32_t i = 0; i < Entries().GetSize(); ++i) {
      if (Entries()[i].kind == ENTRY_DELETED_FILE && name == Entries()[i].name) return i;
    }
    return -1;
  }
  int Recover(const std::string& name) {
    const int index = IndexOf(name);
    // A name that is not found gives -1 without a call to RecoverFile.
    return index >= 0 ? RecoverFile(index) : -1;
  }

  // The scanner is given this object's address, so it is declared ahead of the scanner pointers
  // and is destroyed after them. Tests may set another destination after the scan and before the
  // first RecoverFile.
  TestScanHost host;

 private:
  bool fat32_;
  // Declared before the scanners it creates, so that they are gone by the time the fixture with
  // its device is destroyed.
  ScanFixture fixture_;
  std::unique_ptr<CFatVolume> v16_;
  std::unique_ptr<CFat32Volume> v32_;
};

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// ---------------------------------------------------------------------------------------
// Real volumes: mkfs.fat, files copied in with mcopy and deleted with mdel.

struct RealCase {
  const char* name;
  FatType type;
  uint64_t sizeBytes;
  std::vector<std::string> mkfsArgs;
  // Has to agree with mkfsArgs: the value of "-S" where it is given, else 512. The file sizes
  // around a sector's end and the position of the FSInfo block are computed from it.
  uint32_t bytesPerSector;
};
// GoogleTest finds this overload by argument lookup and prints the case's name on a failure
// instead of the bytes of the struct.
void PrintTo(const RealCase& c, std::ostream* out) { *out << c.name; }

class RealVolumeRecovery : public testing::TestWithParam<RealCase> {};

// The order of the steps makes the layout. Files are copied in, a hole is opened and filled by the
// fragmented file, and only then are the files to be recovered deleted, scanned and copied out.
// The image is hashed before the scan and again at the end.
TEST_P(RealVolumeRecovery, DeletedFilesComeBackByteForByte) {
  const RealCase& c = GetParam();
  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directory(out);
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(c.type, c.sizeBytes, c.mkfsArgs));

  const uint32_t bps = c.bytesPerSector;
  // Sizes on both sides of a sector's end, where a wrong rounding shows. 70001 bytes leave a last
  // sector with 369 bytes in it for sectors of 512, 1024 and 2048 alike, since 69632 is a multiple
  // of all three.
  const std::map<std::string, size_t> sizes = {
      {"empty file.txt", 0},         {"one byte.bin", 1},
      {"sector less one.bin", bps - 1}, {"one sector.bin", bps},
      {"sector and one.bin", bps + 1},  {"several sectors.dat", 3 * bps + 17},
      {"Larger Document.doc", 70001},
  };
  std::map<std::string, std::vector<uint8_t>> originals;
  uint64_t seed = 10;
  for (const auto& [name, size] : sizes) {
    const fs::path host = dir / ("src " + name);
    WriteFileBytes(host, SeededContent(size, seed));
    // The same seed makes the copied file and the kept original, and is raised only after the
    // second use. The files therefore differ from one another, and contents swapped between two
    // names would be noticed.
    originals[name] = SeededContent(size, seed++);
    ASSERT_TRUE(image.CopyIn(host.string(), "::/" + name));
  }
  // A fragmented file: "fragment file.bin" fills the hole that "hole file.bin" left in front of
  // "middle file.bin", which stays, and goes on behind it.
  const size_t holeBytes = 3000;
  // These three are not entered in originals. The first and the middle one stay live, and the
  // clusters of the hole file are overwritten by the fragment, so its contents cannot be expected
  // back.
  for (const auto& [name, size, fileSeed] : {std::tuple{"first file.bin", size_t{3000}, 1}, {"hole file.bin", holeBytes, 2},
                                              {"middle file.bin", size_t{3000}, 3}}) {
    const fs::path host = dir / name;
    WriteFileBytes(host, SeededContent(size, static_cast<uint64_t>(fileSeed)));
    ASSERT_TRUE(image.CopyIn(host.string(), std::string("::/") + name));
  }
  // So far this is the only deletion, so the hole is the one gap among the files in use. Deleting
  // the others at this point would give the allocator more gaps to choose from.
  ASSERT_TRUE(image.Delete("::/hole file.bin"));
  if (c.type == FatType::kFat32) {
    // mtools takes the FSInfo hint as where to allocate; without one it fills the hole.
    const auto boot = ReadFileRange(image.path(), 0, 512);
    // The boot sector tells in which sector the FSInfo block lies; sector 1 of a volume with
    // 1024-byte sectors, for example, starts at byte 1024.
    const uint64_t fsInfo = uint64_t{le16(boot, kFsInfoSectorField)} * bps;
    const std::array<uint8_t, 4> unknown = {0xFF, 0xFF, 0xFF, 0xFF};
    // Ties the bytes written to the named constant. As all four are equal, their order in the
    // field does not matter.
    static_assert(kFsInfoUnknown == 0xFFFFFFFF);
    WriteFileAt(image.path(), fsInfo + kFsInfoNextFree, unknown);
  }
  const fs::path fragment = dir / "fragment file.bin";
  WriteFileBytes(fragment, SeededContent(9000, 4));
  originals["fragment file.bin"] = SeededContent(9000, 4);
  ASSERT_TRUE(image.CopyIn(fragment.string(), "::/fragment file.bin"));
  // Deleted only now that the fragment is in place. From here on the clusters of these files count
  // as free, while the first and the middle file still hold theirs.
  for (const auto& [name, bytes] : originals) ASSERT_TRUE(image.Delete("::/" + name));

  // Taken after the last change made on purpose, so that any write of the scan or the recovery to
  // the source volume shows in the comparison at the end.
  const uint64_t imageHash = FileHash(image.path());
  ScannedVolume volume(image.path(), c.type == FatType::kFat32, out);
  ASSERT_TRUE(volume.Scanned());

  // The fragment's run from its start holds a live cluster (middle.bin) after the hole.
  const int fragmentIndex = volume.IndexOf("fragment file.bin");
  ASSERT_GE(fragmentIndex, 0);
  const ClusterMap clusters = volume.Clusters();
  // Rounded up to whole clusters: 3000 bytes take (3000 + 511) / 512 = 6 clusters of 512 bytes, or
  // (3000 + 2047) / 2048 = 2 clusters of 2048.
  const uint32_t holeClusters =
      static_cast<uint32_t>((holeBytes + clusters.Geometry().bytesPerCluster - 1) / clusters.Geometry().bytesPerCluster);
  // The cluster right behind the hole has to be in use. If it were free, the fragment would lie in
  // one piece and the test would pass without the walk having skipped anything.
  ASSERT_NE(clusters.Entry(volume.Entries()[fragmentIndex].startCluster + holeClusters), 0u)
      << "the fragment does not straddle a live file";

  for (const auto& [name, bytes] : originals) {
    SCOPED_TRACE(name);
    ASSERT_EQ(volume.Recover(name), RECOVER_OK);
    EXPECT_EQ(ReadFileBytes(out / name), bytes);
  }
  // One output for each original and nothing else, so a work file left behind in the destination
  // would fail here.
  EXPECT_EQ(Listing(out).size(), originals.size());

  // A second run finds every name taken and changes nothing.
  for (const auto& [name, bytes] : originals) {
    SCOPED_TRACE(name);
    EXPECT_EQ(volume.Recover(name), RECOVER_NAME_EXISTS);
    EXPECT_EQ(ReadFileBytes(out / name), bytes);
  }
  EXPECT_EQ(Listing(out).size(), originals.size());
  EXPECT_EQ(FileHash(image.path()), imageHash);
}

// "-s" sets the sectors per cluster and "-S" the bytes per sector; the last field repeats the
// sector size for the test's own arithmetic. Sizes are in bytes: 1474560 is 2880 sectors of 512,
// and 16u << 20 is 16 MiB.
INSTANTIATE_TEST_SUITE_P(
    Widths, RealVolumeRecovery,
    testing::Values(RealCase{"Fat12Floppy", FatType::kFat12, 1474560, {}, 512},
                    RealCase{"Fat16FourSectorClusters", FatType::kFat16, 16u << 20, {"-s", "4"}, 512},
                    RealCase{"Fat16Sectors2048", FatType::kFat16, 64u << 20, {"-S", "2048"}, 2048},
                    RealCase{"Fat32", FatType::kFat32, 40u << 20, {"-s", "1"}, 512},
                    RealCase{"Fat32Sectors1024", FatType::kFat32, 100u << 20, {"-S", "1024"}, 1024}),
    [](const testing::TestParamInfo<RealCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// The free-sector walk on crafted FAT16 volumes of 512-byte sectors and 4-sector clusters.

constexpr uint32_t kLast = 0xFFFFFFFF;      // stands for the last whole cluster
// Stands for the cluster before the last whole one. Both placeholders lie far above any FAT16
// cluster number, so they cannot be mistaken for a real one; the test replaces them once the
// volume's size is known.
constexpr uint32_t kBeforeLast = 0xFFFFFFFE;

// The file is laid out in fileClusters and then deleted, which frees them. usedClusters, or
// everyOtherUsed with its exceptions, then decides what the walk has to jump over. A recordSize
// larger than the file makes the walk look for clusters beyond the file's own.
struct WalkCase {
  const char* name;
  uint32_t trailingSectors;             // sectors after the last whole cluster
  std::vector<uint32_t> fileClusters;   // where the deleted file lies
  std::vector<uint32_t> usedClusters;   // marked in use; empty with everyOtherUsed
  bool everyOtherUsed;                  // every cluster but the file's and freeClusters in use
  std::vector<uint32_t> freeClusters;
  uint32_t recordSize;                  // 0: the file's own size
  int expectedCode;
  std::vector<uint32_t> expectedClusters;  // the output: these clusters' bytes, cut to the size
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class FreeSectorWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(FreeSectorWalk, GathersFreeClustersInOrder) {
  const WalkCase& c = GetParam();
  constexpr uint32_t kSpc = 4;
  constexpr uint32_t kClusterBytes = 512 * kSpc;
  // Picks a volume size that leaves the wanted number of sectors after the last cluster.
  std::optional<FatImageBuilder> built;
  // Tries eight totals, two rounds of the four possible remainders, and keeps the first that fits.
  // Each candidate is asked for its own first data sector, because the remainder counts from there
  // and not from the start of the volume.
  for (uint32_t total = 4000; total < 4000 + 2 * kSpc && !built; ++total) {
    FatImageBuilder candidate(FatImageLayout::Fat16(total, kSpc));
    if ((total - candidate.firstDataSector()) % kSpc == c.trailingSectors) built.emplace(std::move(candidate));
  }
  ASSERT_TRUE(built);
  FatImageBuilder& b = *built;
  // clusterLimit is one past the last valid cluster number, as the loops from 2 up to it show.
  const uint32_t last = b.clusterLimit() - 1;
  const auto resolve = [&](uint32_t cluster) {
    return cluster == kLast ? last : (cluster == kBeforeLast ? last - 1 : cluster);
  };
  std::vector<uint32_t> fileClusters;
  for (uint32_t cluster : c.fileClusters) fileClusters.push_back(resolve(cluster));

  // Fills the file's clusters to their last byte, so that no sector of them is left without
  // contents to compare.
  const std::vector<uint8_t> contents = SeededContent(fileClusters.size() * kClusterBytes, 77);
  const auto file = b.AddFileInClusters(b.Root(), "walk.bin", contents, fileClusters);
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  // Every data sector carries bytes of its own, so that a wrong sector shows.
  for (uint32_t cluster = 2; cluster < b.clusterLimit(); ++cluster) {
    // The file's own clusters already hold its contents and must not be overwritten by the filler.
    if (std::find(fileClusters.begin(), fileClusters.end(), cluster) != fileClusters.end()) continue;
    const auto filler = SeededContent(kClusterBytes, 1000 + cluster);
    // Cluster numbers start at 2, so cluster 10 begins 8 * 4 = 32 sectors after the first data
    // sector. The seed contains the cluster number, which gives each cluster a different filler.
    ASSERT_TRUE(b.Poke(uint64_t{(cluster - 2) * kSpc + b.firstDataSector()} * 512, filler));
  }
  // The first sector behind the last whole cluster: clusterLimit - 2 clusters of four sectors lie
  // between the first data sector and this one.
  const uint64_t trailingStart = uint64_t{(b.clusterLimit() - 2) * kSpc + b.firstDataSector()} * 512;
  if (c.trailingSectors > 0) {
    ASSERT_TRUE(b.Poke(trailingStart, std::vector<uint8_t>(c.trailingSectors * 512, 0xEE)));
  }

  // The file's clusters are in the set as well. Were they marked in use again, the walk could not
  // start on its own first cluster.
  std::set<uint32_t> keepFree(fileClusters.begin(), fileClusters.end());
  for (uint32_t cluster : c.freeClusters) keepFree.insert(resolve(cluster));
  if (c.everyOtherUsed) {
    for (uint32_t cluster = 2; cluster < b.clusterLimit(); ++cluster) {
      if (!keepFree.contains(cluster)) {
        ASSERT_TRUE(b.SetFat(cluster, b.endOfChain()));
      }
    }
  }
  for (uint32_t cluster : c.usedClusters) ASSERT_TRUE(b.SetFat(resolve(cluster), b.endOfChain()));

  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directory(out);
  const std::string imagePath = (dir / "walk.img").string();
  ASSERT_TRUE(b.WriteTo(imagePath));
  // Read back from the file that is scanned, so the expected bytes are those on the volume, filler
  // included, and not only the contents of the deleted file.
  const std::vector<uint8_t> image = ReadFileBytes(imagePath);
  ScannedVolume volume(imagePath, false, out);
  ASSERT_TRUE(volume.Scanned());
  // The FAT reaches past the last cluster with a free entry: trailing sectors taken as a
  // cluster would show in the output.
  if (c.trailingSectors > 0) {
    ASSERT_EQ(volume.Clusters().Entry(b.clusterLimit()), 0u);
  }

  const int index = volume.IndexOf("walk.bin");
  ASSERT_GE(index, 0);
  const uint32_t size = c.recordSize != 0 ? c.recordSize : static_cast<uint32_t>(contents.size());
  // Changes the record in memory, not the directory on the volume. With 3 * 2048 for a file of two
  // clusters the walk has to look for a third.
  volume.Entries()[index].fileSize = size;

  std::vector<uint8_t> expected;
  for (uint32_t cluster : c.expectedClusters) {
    const uint64_t at = uint64_t{(resolve(cluster) - 2) * kSpc + b.firstDataSector()} * 512;
    expected.insert(expected.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                    image.begin() + static_cast<std::ptrdiff_t>(at + kClusterBytes));
  }
  // Cuts the last cluster to the file's size: 6 * 512 = 3072 bytes from clusters 10 and 12 are the
  // whole of 10 and the first 1024 bytes of 12. An incomplete file is already shorter than size
  // and stays as it is.
  if (expected.size() > size) expected.resize(size);

  EXPECT_EQ(volume.RecoverFile(index), c.expectedCode);
  EXPECT_EQ(ReadFileBytes(out / "walk.bin"), expected);
}

// In the case that stops at its own start, clusters 5, 6 and 3 are free and four clusters are
// wanted. The walk takes 5 and 6, runs to the volume's end, begins again at cluster 2, takes 3 and
// arrives at 5. That cluster has been taken already, so the file ends with 6144 of 8192 bytes and
// the code says incomplete. The cases with trailing sectors must not pick up their 0xEE bytes on
// the way round.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FreeSectorWalk,
    testing::Values(
        // Six sectors: the four of the start cluster, two of the next free one.
        WalkCase{"SkipsAUsedCluster", 0, {10, 12}, {11}, false, {}, 6 * 512, RECOVER_OK, {10, 12}},
        WalkCase{"SkipsAUsedRun", 0, {10, 14}, {11, 12, 13}, false, {}, 0, RECOVER_OK, {10, 14}},
        WalkCase{"WrapsToTheFirstDataSector", 0, {kLast, 2}, {}, false, {}, 0, RECOVER_OK, {kLast, 2}},
        WalkCase{"PassesOverTrailingSectors", 2, {kLast, 2}, {}, false, {}, 0, RECOVER_OK, {kLast, 2}},
        WalkCase{"IncompleteAcrossTrailingSectors", 3, {kBeforeLast, kLast}, {}, true, {}, 3 * 2048,
                 RECOVER_INCOMPLETE, {kBeforeLast, kLast}},
        WalkCase{"IncompleteKeepsWhatWasFound", 0, {kLast, 2}, {}, true, {3}, 5 * 2048, RECOVER_INCOMPLETE,
                 {kLast, 2, 3}},
        WalkCase{"StopsAtItsOwnStartAfterTheWrap", 0, {5, 6}, {}, true, {3}, 4 * 2048, RECOVER_INCOMPLETE,
                 {5, 6, 3}},
        WalkCase{"OneSectorFile", 0, {7}, {}, false, {}, 512, RECOVER_OK, {7}},
        WalkCase{"SectorAndOneByte", 0, {7}, {}, false, {}, 513, RECOVER_OK, {7}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Records on a small crafted volume: the start test, empty files, failing reads and writes.

// A FAT16 volume with a deleted "data.bin" and a live "LIVE.TXT", scanned, and D: as the
// destination.
class CraftedRecovery : public testing::Test {
 protected:
  // Ends in the second sector of a four-sector cluster, so the default file has a partly used last
  // sector and needs one cluster.
  static constexpr size_t kDataSize = 1000;

  // A failed ASSERT in here only returns from Build, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE; otherwise the test would go on with no volume or an index of -1. It
  // may be called again within one test, provided the old volume is released and out is removed
  // first.
  void Build(size_t dataSize = kDataSize) {
    FatImageBuilder b(FatImageLayout::Fat16(8192, 4));
    data = SeededContent(dataSize, 5);
    const auto live = b.AddFile(b.Root(), "LIVE.TXT", "live file");
    ASSERT_TRUE(live);
    liveCluster = live->firstCluster;
    const auto deleted = b.AddFile(b.Root(), "data.bin", data);
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(b.Delete(b.Root(), deleted->slotIndex));
    clusterLimit = b.clusterLimit();
    imagePath = (dir / "crafted.img").string();
    ASSERT_TRUE(b.WriteTo(imagePath));
    fs::create_directory(out);
    volume.emplace(imagePath, false, out);
    ASSERT_TRUE(volume->Scanned());
    index = volume->IndexOf("data.bin");
    ASSERT_GE(index, 0);
  }
  // Refers into the current volume's entry array. A change goes straight into what RecoverFile
  // reads, and the reference must not be kept across another Build.
  DeletedEntry& Record() { return volume->Entries()[index]; }

  TempDir dir;
  // Initialized from dir, which therefore has to stay declared above it.
  fs::path out = dir / "out";
  std::string imagePath;
  std::vector<uint8_t> data;
  uint32_t liveCluster = 0;
  uint32_t clusterLimit = 0;
  std::optional<ScannedVolume> volume;
  int index = -1;
};

TEST_F(CraftedRecovery, StartTestFailuresCreateNothing) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // A copy, because the rows below overwrite the record itself while the first of them still needs
  // the original start cluster.
  const DeletedEntry original = Record();
  struct Row {
    const char* name;
    uint32_t startCluster;
    uint32_t fileSize;
  };
  // Valid clusters run from 2 to clusterLimit - 1, which makes 1 and clusterLimit the nearest
  // wrong values on either side. Size and cluster have to fit together too: a cluster without a
  // size is refused, and so is a size without a cluster.
  const Row rows[] = {
      {"empty file with a cluster", original.startCluster, 0},
      {"cluster 1", 1, 10},
      {"cluster 0 with a size", 0, 10},
      {"cluster at the limit", clusterLimit, 10},
      {"cluster far past the limit", 0x00FFFFFF, 10},
      {"cluster in use", liveCluster, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Record().startCluster = row.startCluster;
    Record().fileSize = row.fileSize;
    const uint64_t reads = volume->ReadCalls();
    EXPECT_EQ(volume->RecoverFile(index), RECOVER_SPACE_IN_USE);
    // The refusal comes before any access to the volume, so the read count must not move.
    EXPECT_EQ(volume->ReadCalls(), reads);
    EXPECT_TRUE(Listing(out).empty());
  }
  // GetSize() is the first index past the entries. The extremes of int show that the range is
  // tested before the index is used to reach a record.
  for (const int outside : {-1, volume->Entries().GetSize(), INT_MAX, INT_MIN}) {
    EXPECT_EQ(volume->RecoverFile(outside), RECOVER_SPACE_IN_USE) << outside;
  }
  EXPECT_TRUE(Listing(out).empty());
}

TEST_F(CraftedRecovery, EmptyFileIsWrittenWithoutReadingASector) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // Cluster 0 together with size 0 is how FAT records an empty file. This pair is accepted, while
  // size 0 with a real cluster is refused by the start test.
  Record().startCluster = 0;
  Record().fileSize = 0;
  const uint64_t reads = volume->ReadCalls();
  EXPECT_EQ(volume->RecoverFile(index), RECOVER_OK);
  EXPECT_EQ(volume->ReadCalls(), reads);
  EXPECT_EQ(Listing(out), std::set<std::string>{"data.bin"});
  EXPECT_EQ(fs::file_size(out / "data.bin"), 0u);
}

TEST_F(CraftedRecovery, FailedReadKeepsTheSectorsBeforeIt) {
  // 65636 bytes, or 129 sectors, so that many sectors are still to come when the image is cut
  // short. The output must nevertheless hold exactly the 512 bytes of the one sector left.
  ASSERT_NO_FATAL_FAILURE(Build(64 * 1024 + 100));
  // The image now ends after the file's first sector.
  ASSERT_EQ(::truncate(imagePath.c_str(), static_cast<off_t>(uint64_t{Record().startSector + 1} * 512)), 0);
  EXPECT_EQ(volume->RecoverFile(index), RECOVER_READ_FAILED);
  EXPECT_EQ(ReadFileBytes(out / "data.bin"), std::vector<uint8_t>(data.begin(), data.begin() + 512));
  // Space set aside for the whole file was given back.
  struct stat info {};
  ASSERT_EQ(::stat((out / "data.bin").c_str(), &info), 0);
  // st_blocks counts units of 512 bytes whatever the file system's block size is. The 512 bytes
  // kept may occupy one block of st_blksize; space still reserved for the whole file would exceed
  // that.
  EXPECT_LE(uint64_t(info.st_blocks) * 512, uint64_t(info.st_blksize));
}

// The process's file size limit, lowered for one scope; writes past it fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // code under test can report.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    // Lowers the soft limit and leaves the hard one alone, since an unprivileged process could not
    // raise the hard limit again in the destructor.
    lowered.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
  bool ok_ = false;
};

TEST_F(CraftedRecovery, RefusedWriteGivesWriteFailed) {
  struct Row {
    const char* name;
    size_t fileSize;
    rlim_t limit;
  };
  // Below the output buffer the refusal shows when it is written out at the end; above
  // it, while copying.
  const Row rows[] = {{"refused at the end", 5000, 4096}, {"refused while copying", 1536 * 1024, 65536}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second row starts afresh: the old volume is released before its destination directory is
    // removed, and Build then creates both anew.
    volume.reset();
    fs::remove_all(out);
    ASSERT_NO_FATAL_FAILURE(Build(row.fileSize));
    int code = 0;
    {
      // The inner block keeps the limit to the one call. The image that Build writes has 8192
      // sectors of 512 bytes, 4 MiB, and would itself run into either limit.
      FileSizeLimit limit(row.limit);
      ASSERT_TRUE(limit.ok());
      code = volume->RecoverFile(index);
    }
    EXPECT_EQ(code, RECOVER_WRITE_FAILED);
    const std::vector<uint8_t> written = ReadFileBytes(out / "data.bin");
    // What was written up to the limit stays: of 5000 bytes the first 4096, of 1536 KiB the first
    // 64 KiB. The next check compares them with the start of the original.
    EXPECT_EQ(written.size(), row.limit);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), data.begin()));
  }
}

// ---------------------------------------------------------------------------------------
// Names: the record's own, the substitutes, what is already in the destination.

enum class Existing { kFile, kLinkToOutside, kDanglingLink };

// existing is put into the destination before the recovery. recordName replaces the scanned name
// in the record, which allows characters that could not come from an ordinary copy into the
// volume.
struct NameCase {
  const char* name;
  std::string recordName;
  std::vector<std::pair<std::string, Existing>> existing;
  int expectedCode;
  std::string expectedOutput;  // empty: no new file
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class RecoveryNames : public CraftedRecovery, public testing::WithParamInterface<NameCase> {};

TEST_P(RecoveryNames, ChoosesTheNameAndLeavesOthersAlone) {
  const NameCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Build());
  TempDir outside;
  SetEntryName(Record(), c.recordName.c_str());
  // Makes sure the name arrived whole. If the record had shortened the 264-character one, the case
  // for names too long for the host would test something else.
  ASSERT_EQ(std::string(Record().name), c.recordName);
  std::set<std::string> before;
  for (const auto& [name, kind] : c.existing) {
    before.insert(name);
    if (kind == Existing::kFile) WriteFileBytes(out / name, Text("kept " + name));
    if (kind == Existing::kLinkToOutside) {
      WriteFileBytes(outside / "target", Text("outside"));
      fs::create_symlink(outside / "target", out / name);
    }
    if (kind == Existing::kDanglingLink) fs::create_symlink(outside / "nothing", out / name);
  }

  EXPECT_EQ(volume->RecoverFile(index), c.expectedCode);

  // The destination must hold what was there before and the one expected output. The exact
  // comparison also catches a probe file that was left behind or a foreign one that was removed.
  std::set<std::string> after = before;
  if (!c.expectedOutput.empty()) {
    after.insert(c.expectedOutput);
    EXPECT_EQ(ReadFileBytes(out / c.expectedOutput), data);
  }
  EXPECT_EQ(Listing(out), after);
  for (const auto& [name, kind] : c.existing) {
    if (kind == Existing::kFile) {
      EXPECT_EQ(ReadFileBytes(out / name), Text("kept " + name)) << name;
    }
  }
  // Nothing reached outside the destination through a link.
  const std::set<std::string> outsideNames = Listing(outside.path());
  // Creating a file through the dangling link would have made this target appear outside the
  // destination.
  EXPECT_FALSE(outsideNames.contains("nothing"));
  // Only the case with a link to an existing file creates the target, so its contents are compared
  // just where it exists.
  if (outsideNames.contains("target")) {
    EXPECT_EQ(ReadFileBytes(outside / "target"), Text("outside"));
  }
}

// Longer than the 255 bytes that common Linux file systems allow for one name, so the host refuses
// it although each character is acceptable.
const std::string kLongBase(260, 'n');

// Name and extension are judged separately, and the result adds one code for each part replaced:
// "data.b/n" keeps its base and becomes "data.QDX", while "a/b.c\d" loses both parts. A record's
// own unchanged name that is taken ends in RECOVER_NAME_EXISTS. Once a part has been replaced, a
// taken name leads on to the next numbered one instead, as "data.QDX" leads to "QDX_0001.QDX".
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryNames,
    testing::Values(
        NameCase{"OwnName", "data.bin", {}, RECOVER_OK, "data.bin"},
        NameCase{"LongNameWithSpaces", "Holiday photo 2024.jpeg", {}, RECOVER_OK, "Holiday photo 2024.jpeg"},
        NameCase{"ExistingFileKept", "data.bin", {{"data.bin", Existing::kFile}}, RECOVER_NAME_EXISTS, ""},
        NameCase{"LinkToOutsideNotFollowed", "data.bin", {{"data.bin", Existing::kLinkToOutside}},
                 RECOVER_NAME_EXISTS, ""},
        NameCase{"DanglingLinkNotFollowed", "data.bin", {{"data.bin", Existing::kDanglingLink}},
                 RECOVER_NAME_EXISTS, ""},
        NameCase{"SlashInExtension", "data.b/n", {}, RECOVER_DEFAULT_EXT + RECOVER_OK, "data.QDX"},
        NameCase{"BackslashInBase", "da\\ta.bin", {}, RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0001.bin"},
        NameCase{"BothPartsRefused", "a/b.c\\d", {}, RECOVER_DEFAULT_NAME + RECOVER_DEFAULT_EXT + RECOVER_OK,
                 "QDX_0001.QDX"},
        NameCase{"DotDot", "..", {}, RECOVER_DEFAULT_EXT + RECOVER_OK, ".QDX"},
        NameCase{"ControlCharacterNoDot", "da\x01ta", {}, RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0001"},
        NameCase{"TerminalEscape", "\x1b[2Jx.txt", {}, RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0001.txt"},
        NameCase{"DeleteCharacter", "data\x7f.bin", {}, RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0001.bin"},
        NameCase{"EmptyName", "", {}, RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0001"},
        NameCase{"TooLongForTheHost", kLongBase + ".txt", {}, RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0001.txt"},
        NameCase{"NextDefaultName", "a/b", {{"QDX_0001", Existing::kFile}}, RECOVER_DEFAULT_NAME + RECOVER_OK,
                 "QDX_0002"},
        NameCase{"NextDefaultNameWithExtension", "a/b.txt", {{"QDX_0001.txt", Existing::kDanglingLink}},
                 RECOVER_DEFAULT_NAME + RECOVER_OK, "QDX_0002.txt"},
        NameCase{"DefaultExtensionTakenToo", "a/b.t/x", {{"QDX_0001.QDX", Existing::kFile}},
                 RECOVER_DEFAULT_NAME + RECOVER_DEFAULT_EXT + RECOVER_OK, "QDX_0002.QDX"},
        NameCase{"OwnBaseWithDefaultExtensionTaken", "data.b/n", {{"data.QDX", Existing::kFile}},
                 RECOVER_DEFAULT_NAME + RECOVER_DEFAULT_EXT + RECOVER_OK, "QDX_0001.QDX"},
        NameCase{"ProbeFileOfSomeoneElse", "data.bin", {{RECOVER_PROBE_NAME, Existing::kFile}}, RECOVER_OK,
                 "data.bin"},
        NameCase{"ProbeNameIsALink", "data.bin", {{RECOVER_PROBE_NAME, Existing::kDanglingLink}}, RECOVER_OK,
                 "data.bin"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST_F(CraftedRecovery, AllDefaultNamesTakenGivesBareNameInvalid) {
  ASSERT_NO_FATAL_FAILURE(Build());
  SetEntryName(Record(), "no/dot");
  // Takes each number the search may try, written with at least four digits as the substitutes
  // are: 7 gives QDX_0007. The record's name has no dot, so the substitutes carry no extension
  // either.
  for (unsigned n = 1; n <= RECOVER_DEFAULT_NAME_LAST; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "QDX_%04u", n);
    WriteFileBytes(out / name, {});
  }
  // The code stands alone, without RECOVER_DEFAULT_NAME added, as no substitute was used in the
  // end.
  EXPECT_EQ(volume->RecoverFile(index), RECOVER_NAME_INVALID);
  EXPECT_EQ(Listing(out).size(), RECOVER_DEFAULT_NAME_LAST);
  EXPECT_FALSE(fs::exists(out / "QDX_10000"));
}

// ---------------------------------------------------------------------------------------
// Destinations.

struct DestinationCase {
  const char* name;
  std::string destination;  // "{host}" stands for the host path of out, with "\" separators
  int expectedCode;
  std::string expectedFile;  // relative to out; empty: nothing anywhere
};
void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.name; }

class RecoveryDestinations : public CraftedRecovery, public testing::WithParamInterface<DestinationCase> {};

TEST_P(RecoveryDestinations, WritesOnlyIntoAWritableHostDirectory) {
  const DestinationCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Build());
  fs::create_directory(out / "sub");
  WriteFileBytes(out / "file.txt", Text("a file"));
  fs::create_directory(out / "gone");
  fs::remove(out / "gone");
  std::string hostPath = out.string();
  // Turns a host path such as /tmp/x/out into \tmp\x\out, so that "Z:{host}\sub" reads as a drive
  // path from the host's root.
  std::replace(hostPath.begin(), hostPath.end(), '/', '\\');
  std::string destination = c.destination;
  if (const size_t at = destination.find("{host}"); at != std::string::npos) destination.replace(at, 6, hostPath);
  // Set after the scan: the destination belongs to the recovery, so one scanned volume can be sent
  // to any of these paths.
  volume->host.destination = destination;

  EXPECT_EQ(volume->RecoverFile(index), c.expectedCode);

  // Compared in the refused cases as well, where it shows that nothing was created and that the
  // file named as a destination is still there.
  std::set<std::string> expected = {"file.txt", "sub"};
  std::set<std::string> expectedInSub;
  if (c.expectedFile == "data.bin") expected.insert("data.bin");
  if (c.expectedFile == "sub/data.bin") expectedInSub.insert("data.bin");
  EXPECT_EQ(Listing(out), expected);
  EXPECT_EQ(Listing(out / "sub"), expectedInSub);
  if (!c.expectedFile.empty()) {
    EXPECT_EQ(ReadFileBytes(out / c.expectedFile), data);
  }
}

// The accepted forms differ in the letter's case, in the kind of separator and in whether one
// stands at the end. The refused ones name a missing directory, a plain file, the scanned volume's
// own letter, a letter with nothing behind it, or no path at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryDestinations,
    testing::Values(DestinationCase{"DriveRoot", "D:\\", RECOVER_OK, "data.bin"},
                    DestinationCase{"BareDrive", "D:", RECOVER_OK, "data.bin"},
                    DestinationCase{"WithoutFinalSeparator", "D:\\sub", RECOVER_OK, "sub/data.bin"},
                    DestinationCase{"WithFinalBackslash", "D:\\sub\\", RECOVER_OK, "sub/data.bin"},
                    DestinationCase{"WithSlashes", "d:/sub/", RECOVER_OK, "sub/data.bin"},
                    DestinationCase{"HostRootDrive", "Z:{host}\\sub", RECOVER_OK, "sub/data.bin"},
                    DestinationCase{"RemovedDirectory", "D:\\gone", RECOVER_DEST_NOT_WRITABLE, ""},
                    DestinationCase{"AFileNotADirectory", "D:\\file.txt", RECOVER_DEST_NOT_WRITABLE, ""},
                    DestinationCase{"RawVolumeLetter", "C:\\", RECOVER_DEST_NOT_WRITABLE, ""},
                    DestinationCase{"EmptyLetter", "Q:\\", RECOVER_DEST_NOT_WRITABLE, ""},
                    DestinationCase{"EmptyPath", "", RECOVER_DEST_NOT_WRITABLE, ""}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return info.param.name; });

TEST_F(CraftedRecovery, DestinationRemovedBetweenFilesStopsTheNext) {
  ASSERT_NO_FATAL_FAILURE(Build());
  fs::create_directory(out / "run");
  volume->host.destination = "D:\\run";
  ASSERT_EQ(volume->RecoverFile(index), RECOVER_OK);
  fs::remove_all(out / "run");
  // The same record again, in the same run. The missing directory has to be noticed for the second
  // file too, and it must be reported rather than created anew.
  EXPECT_EQ(volume->RecoverFile(index), RECOVER_DEST_NOT_WRITABLE);
  EXPECT_FALSE(fs::exists(out / "run"));
}

// ---------------------------------------------------------------------------------------
// The medium test.

struct SameDiskCase {
  const char* name;
  FatType type;
  // Changes the image's boot sector; total is the scanned total sector count.
  std::function<void(const std::string& image, uint32_t total)> change;
  int expected;
};
void PrintTo(const SameDiskCase& c, std::ostream* out) { *out << c.name; }

// Writes the low 16 bits, low byte first, as the boot sector stores them: 8193 is 0x2001 and goes
// out as 01 20. Higher bits of value are dropped.
void Put16(const std::string& image, size_t offset, uint32_t value) {
  const std::array<uint8_t, 2> bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteFileAt(image, offset, bytes);
}
void Put32(const std::string& image, size_t offset, uint32_t value) {
  const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  WriteFileAt(image, offset, bytes);
}

class SameDisk : public testing::TestWithParam<SameDiskCase> {};

TEST_P(SameDisk, ComparesTheBootSectorsTotalWithTheScannedOne) {
  const SameDiskCase& c = GetParam();
  const bool fat32 = c.type == FatType::kFat32;
  // 70000 sectors do not fit the 16-bit total field, so the FAT32 volume depends on the wide one;
  // the 8192 of the FAT16 volume fit the short field.
  FatImageBuilder b(fat32 ? FatImageLayout::Fat32(70000) : c.type == FatType::kFat16 ? FatImageLayout::Fat16(8192)
                                                                                      : FatImageLayout::Floppy144());
  TempDir dir;
  const std::string imagePath = (dir / "disk.img").string();
  ASSERT_TRUE(b.WriteTo(imagePath));
  ScannedVolume volume(imagePath, fat32, dir.path());
  ASSERT_TRUE(volume.Scanned());
  // Has to hold before the change. Otherwise a test that always answers 0 would pass the cases
  // that expect 0.
  ASSERT_EQ(volume.IsSameDisk(), 1);
  // Alters the image file while the scanner keeps the total it read earlier, as if another medium
  // had been put in its place.
  c.change(imagePath, b.layout().totalSectors);
  EXPECT_EQ(volume.IsSameDisk(), c.expected);
}

const auto kUnchanged = [](const std::string&, uint32_t) {};
// An image of length 0 has no boot sector to read, and a total that cannot be read counts as
// another disk.
const auto kEmptied = [](const std::string& image, uint32_t) { ASSERT_EQ(::truncate(image.c_str(), 0), 0); };

// On FAT12 and FAT16 the 16-bit total counts unless it is zero, and only then the 32-bit one; on
// FAT32 the 32-bit field alone decides. Writing 70000 & 0xFFFF = 4464 into the short field of the
// FAT32 volume therefore changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameDisk,
    testing::Values(
        SameDiskCase{"Fat12Unchanged", FatType::kFat12, kUnchanged, 1},
        SameDiskCase{"Fat12OtherTotal", FatType::kFat12,
                     [](const std::string& i, uint32_t t) { Put16(i, BOOT_TOTAL_SECTORS_16, t - 1); }, 0},
        SameDiskCase{"Fat16Unchanged", FatType::kFat16, kUnchanged, 1},
        SameDiskCase{"Fat16OtherTotal", FatType::kFat16,
                     [](const std::string& i, uint32_t t) { Put16(i, BOOT_TOTAL_SECTORS_16, t + 1); }, 0},
        SameDiskCase{"Fat16WideFieldIgnoredBesideTheShortOne", FatType::kFat16,
                     [](const std::string& i, uint32_t t) { Put32(i, BOOT_TOTAL_SECTORS_32, t + 1); }, 1},
        SameDiskCase{"Fat16WideFieldWhenTheShortOneIsZero", FatType::kFat16,
                     [](const std::string& i, uint32_t t) {
                       // A zero in the short field sends the comparison to the wide one, which
                       // holds the same total here, so the disk still counts as the same.
                       Put16(i, BOOT_TOTAL_SECTORS_16, 0);
                       Put32(i, BOOT_TOTAL_SECTORS_32, t);
                     },
                     1},
        SameDiskCase{"Fat16WideFieldDiffers", FatType::kFat16,
                     [](const std::string& i, uint32_t t) {
                       Put16(i, BOOT_TOTAL_SECTORS_16, 0);
                       Put32(i, BOOT_TOTAL_SECTORS_32, t + 1);
                     },
                     0},
        SameDiskCase{"Fat16Unreadable", FatType::kFat16, kEmptied, 0},
        SameDiskCase{"Fat32Unchanged", FatType::kFat32, kUnchanged, 1},
        SameDiskCase{"Fat32OtherTotal", FatType::kFat32,
                     [](const std::string& i, uint32_t t) { Put32(i, BOOT_TOTAL_SECTORS_32, t - 1); }, 0},
        SameDiskCase{"Fat32ShortFieldIgnored", FatType::kFat32,
                     [](const std::string& i, uint32_t t) { Put16(i, BOOT_TOTAL_SECTORS_16, t & 0xFFFF); }, 1},
        SameDiskCase{"Fat32Unreadable", FatType::kFat32, kEmptied, 0}),
    [](const testing::TestParamInfo<SameDiskCase>& info) { return info.param.name; });

}  // namespace
