// What the search for lost directory clusters costs in reads and shows while it runs: a
// deleted directory's first cluster that the search read but did not keep is walked from
// what was read, not read again; the progress display moves with the free clusters read
// and then goes on for the walk as without the search.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "platform/Vwin32Device.h"
#include "scan/DeletedEntry.h"
#include "scan/ScanHost.h"
#include "tests/support/ScanFixture.h"

namespace {

using Slot = FatImageBuilder::Slot;

constexpr size_t kDateOffset = 24;  // the entry's modification date

class DeepScanHost : public TestScanHost {
 public:
  bool SearchLostClusters() const override { return deep; }
  bool deep = true;
};

// Reads whose sectors take in the first sector of cluster c.
int ReadsOfCluster(const std::vector<Vwin32Device::ReadRequest>& log, const FatImageBuilder& b, uint32_t c) {
  const uint64_t sector = uint64_t{c} - 2 + b.firstDataSector();  // one sector a cluster
  int reads = 0;
  for (const Vwin32Device::ReadRequest& r : log) {
    reads += (sector >= r.firstSector && sector < uint64_t{r.firstSector} + r.count) ? 1 : 0;
  }
  return reads;
}

std::vector<std::string> DeletedFileNames(const CDeletedEntryArray& entries) {
  std::vector<std::string> names;
  for (const DeletedEntry& r : entries.Records()) {
    if (r.kind == ENTRY_DELETED_FILE) names.emplace_back(r.name);
  }
  return names;
}

// A deleted directory whose first cluster the search passes over, and the cluster it is
// walked from.
struct RejectedFirstCluster {
  const char* name;
  // Spoils the directory's first cluster so that it is no run of plausible slots; gives
  // back the cluster the walk must take without reading it.
  uint32_t (*build)(FatImageBuilder& b);
};

void PrintTo(const RejectedFirstCluster& c, std::ostream* out) { *out << c.name; }

// Four files and one whose date is 0 (deleted, their names lose the first character to
// "#"): the walk lists the four (one fault in six entries
// is within what it bears), the search wants every entry sound.
void AddFilesOneFaulty(FatImageBuilder& b, const FatImageBuilder::Directory& dir) {
  for (uint32_t i = 0; i < 5; ++i) {
    const auto file = b.AddFile(dir, "FILE" + std::to_string(i) + ".TXT", SeededContent(300, 10 + i)).value();
    if (i == 2) {
      Slot s = b.ReadSlot(dir, file.slotIndex).value();
      s[kDateOffset] = 0;
      s[kDateOffset + 1] = 0;
      b.WriteSlot(dir, file.slotIndex, s);
    }
  }
}

// The directory opens with "." and "..", as every directory's first cluster does.
uint32_t DotLedClusterWithAFaultyEntry(FatImageBuilder& b) {
  const auto old = b.MakeDirectory(b.Root(), "OLD", 1).value();
  AddFilesOneFaulty(b, old);
  b.DeleteTree(b.Root(), old.slotIndex);
  return old.cluster;
}

// A subdirectory of a deleted directory the search keeps; the subdirectory's "." is
// gone, so only its parent's entry tells that a directory starts there.
uint32_t ClusterNamedByAKeptDirectory(FatImageBuilder& b) {
  const auto parent = b.MakeDirectory(b.Root(), "PARENT", 1).value();
  b.AddFile(parent, "NOTE.TXT", SeededContent(200, 3));
  const auto sub = b.MakeDirectory(parent, "SUB", 1).value();
  AddFilesOneFaulty(b, sub);
  // Its "." slot overwritten by a deleted file's entry.
  Slot s = FatImageBuilder::ShortEntry("STRAY   TXT", FatImageBuilder::kAttrArchive, 0, 0);
  s[0] = FatImageBuilder::kDeletedMark;
  b.WriteSlot(sub, 0, s);
  b.DeleteTree(b.Root(), parent.slotIndex);
  return sub.cluster;
}

class ReadOnce : public testing::TestWithParam<RejectedFirstCluster> {};

TEST_P(ReadOnce, FirstClusterTheSearchReadIsNotReadAgain) {
  FatImageBuilder b(FatImageLayout::Fat16(8192, 1));
  const uint32_t cluster = GetParam().build(b);
  ScanFixture fixture(b, 'C');

  DeepScanHost plainHost;
  plainHost.deep = false;
  std::vector<Vwin32Device::ReadRequest> plainLog;
  fixture.device()->LogReads(&plainLog);
  const auto plain = fixture.ScanFat(&plainHost);
  fixture.device()->LogReads(nullptr);
  // Without the search the walk reads the cluster: the count below sees that read.
  ASSERT_EQ(ReadsOfCluster(plainLog, b, cluster), 1);

  DeepScanHost deepHost;
  std::vector<Vwin32Device::ReadRequest> deepLog;
  fixture.device()->LogReads(&deepLog);
  const auto deep = fixture.ScanFat(&deepHost);
  fixture.device()->LogReads(nullptr);
  EXPECT_EQ(ReadsOfCluster(deepLog, b, cluster), 1);

  // Walked all the same: its four sound files are listed with the search as without it.
  std::vector<std::string> files;
  for (const std::string& name : DeletedFileNames(*deep->entries)) {
    if (name.rfind("#ILE", 0) == 0) files.push_back(name);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"#ILE0.TXT", "#ILE1.TXT", "#ILE3.TXT", "#ILE4.TXT"}));
  for (const std::string& name : DeletedFileNames(*plain->entries)) {
    EXPECT_NE(FindRecord(*deep->entries, name), nullptr) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rejected, ReadOnce,
                         testing::Values(RejectedFirstCluster{"DotLedClusterWithAFaultyEntry", DotLedClusterWithAFaultyEntry},
                                         RejectedFirstCluster{"ClusterNamedByAKeptDirectory", ClusterNamedByAKeptDirectory}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every sector of the volume is read at most once by a deep scan of a volume whose
// deleted directories the search keeps, passes over, or finds partly overwritten.
TEST(ReadOnceVolume, NoSectorOfAFreeClusterIsReadTwice) {
  FatImageBuilder b(FatImageLayout::Fat16(8192, 1));
  DotLedClusterWithAFaultyEntry(b);
  ClusterNamedByAKeptDirectory(b);
  const auto kept = b.MakeDirectory(b.Root(), "KEPT", 1).value();
  for (uint32_t i = 0; i < 3; ++i) b.AddFile(kept, "K" + std::to_string(i) + ".BIN", SeededContent(600, 50 + i));
  b.DeleteTree(b.Root(), kept.slotIndex);
  ScanFixture fixture(b, 'C');
  DeepScanHost host;
  std::vector<Vwin32Device::ReadRequest> log;
  fixture.device()->LogReads(&log);
  const auto scanner = fixture.ScanFat(&host);
  fixture.device()->LogReads(nullptr);
  ASSERT_NE(FindRecord(*scanner->entries, "#1.BIN"), nullptr);
  const uint64_t firstData = b.firstDataSector();
  std::vector<int> reads(b.clusterLimit(), 0);
  for (const Vwin32Device::ReadRequest& r : log) {
    for (uint64_t s = std::max<uint64_t>(r.firstSector, firstData); s < uint64_t{r.firstSector} + r.count; ++s) {
      ++reads[2 + (s - firstData)];  // one sector a cluster on this volume
    }
  }
  for (uint32_t c = 2; c < b.clusterLimit(); ++c) {
    if (b.Fat(c).value_or(1) == 0) {
      EXPECT_LE(reads[c], 1) << "cluster " << c;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Progress.

std::vector<std::string> ProgressOfScan(int rootDirectories, bool deep) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  for (int i = 0; i < rootDirectories; ++i) {
    const auto dir = b.MakeDirectory(b.Root(), "DIR" + std::to_string(i)).value();
    b.MakeDirectory(dir, "SUB");
  }
  // Free clusters to read in more than one block: data written and deleted.
  const auto file = b.AddFile(b.Root(), "BIG.DAT", SeededContent(1200 * 512, 7)).value();
  b.Delete(b.Root(), file.slotIndex);
  ScanFixture fixture(b, 'A');
  DeepScanHost host;
  host.deep = deep;
  const auto scanner = fixture.ScanFat(&host);
  EXPECT_EQ(scanner->progressDialog, nullptr);
  EXPECT_EQ(host.progressCreated, host.progressLog.empty() ? 0 : 1);
  return host.progressLog;
}

// The walk's part of the log, as the scan writes it without the search.
std::vector<std::string> WalkProgress(int directories) {
  if (directories <= 1) return {};
  std::vector<std::string> log = {"range 0 " + std::to_string(directories), "step 1", "pos 0",
                                  "status Searching deleted files..."};
  log.insert(log.end(), static_cast<size_t>(directories), "stepit");
  return log;
}

class SearchProgress : public testing::TestWithParam<int> {};

TEST_P(SearchProgress, MovesWithTheClustersReadThenGoesOnForTheWalk) {
  const int directories = GetParam();
  const std::vector<std::string> log = ProgressOfScan(directories, true);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], std::string("status ") + SCAN_STATUS_LOST_CLUSTERS);
  EXPECT_EQ(log[1], "range 0 100");
  EXPECT_EQ(log[2], "step 1");
  // Positions from 0 to the end, each a step further, one per step at most.
  std::vector<int> positions;
  size_t at = 3;
  for (; at < log.size() && log[at].rfind("pos ", 0) == 0 && (positions.empty() || positions.back() < 100); ++at) {
    positions.push_back(std::stoi(log[at].substr(4)));
  }
  ASSERT_GE(positions.size(), 3u);
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(positions.back(), 100);
  for (size_t k = 1; k < positions.size(); ++k) EXPECT_GT(positions[k], positions[k - 1]);
  // Then the walk, as without the search.
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(at), log.end()),
            WalkProgress(directories));
}

TEST_P(SearchProgress, WithoutTheSearchAsBefore) {
  EXPECT_EQ(ProgressOfScan(GetParam(), false), WalkProgress(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(RootDirectories, SearchProgress, testing::Values(0, 1, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Directories"; });

}  // namespace
