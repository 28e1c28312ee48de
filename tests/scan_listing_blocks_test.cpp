// The scan listing cut into blocks formatted on worker threads: the blocks reach the stream
// in their order however the workers finish, only a few are held at a time, a large block
// goes out in parts, a failure in a worker is thrown on the writing thread, and the listing
// (JSON and text) is the same bytes for every thread count, block and part size, from the
// scan tree and from the record array.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/JsonText.h"
#include "cli/OrderedBlockWriter.h"
#include "cli/RecordBlocks.h"
#include "cli/RecordPathWalk.h"
#include "cli/ScanRecords.h"
#include "cli/ScanReport.h"
#include "fixtures/SeededContent.h"
#include "scan/DeletedEntryArray.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/PhotosAndGoneTree.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/SmallScanTree.h"
#include "document/DezUzerDoc.h"
#include "volume/FatScannerCore.h"

namespace {

std::string BlockText(size_t block) {
  // Lengths differ, so that a block written twice or cut short shows.
  return "block " + std::to_string(block) + " " + std::string(block * 37 % 50, 'x') + "\n";
}

// Counts the lines (one a block) that reached it, for the formatting threads to look at.
class LineCountingBuffer : public std::stringbuf {
 public:
  size_t Lines() const { return lines_.load(); }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const std::streamsize put = std::stringbuf::xsputn(text, count);
    lines_ += static_cast<size_t>(std::count(text, text + count, '\n'));
    return put;
  }

 private:
  std::atomic<size_t> lines_{0};
};

struct WriterCase {
  const char* name;
  unsigned threads;
  size_t blocksInFlight;
  size_t blocks;
};

class OrderedBlockWriterWrites : public testing::TestWithParam<WriterCase> {};

TEST_P(OrderedBlockWriterWrites, EveryBlockInOrderWithFewInFlight) {
  const WriterCase& c = GetParam();
  LineCountingBuffer buffer;
  std::ostream out(&buffer);
  // Block 0 is held back until the last block that may be formatted beside it is done, so
  // that with several workers later blocks are ready first.
  const size_t releasing = std::min(c.blocksInFlight, c.blocks) - 1;
  const bool holdFirst = c.threads > 1 && releasing > 0;
  std::mutex mutex;
  std::condition_variable released;
  bool releasedFirst = false;
  std::atomic<size_t> heldTooMany{0};
  std::atomic<size_t> formatted{0};
  // Parts are kept out of this one: block 0 holds back while the others are formatted.
  const OrderedBlockWriter writer(c.threads, c.blocksInFlight, size_t{1} << 30);
  writer.Write(
      c.blocks,
      [&](size_t block, OrderedBlockWriter::Block& out) {
        std::string& text = out.Text();
        EXPECT_TRUE(text.empty()) << "block " << block;
        // Blocks written so far plus those in flight: a block starts only when it fits.
        if (block >= buffer.Lines() + c.blocksInFlight) ++heldTooMany;
        if (holdFirst && block == 0) {
          std::unique_lock lock(mutex);
          released.wait(lock, [&] { return releasedFirst; });
        }
        text = BlockText(block);
        ++formatted;
        if (holdFirst && block == releasing) {
          const std::lock_guard lock(mutex);
          releasedFirst = true;
          released.notify_all();
        }
      },
      out);
  std::string expected;
  for (size_t block = 0; block < c.blocks; ++block) expected += BlockText(block);
  EXPECT_EQ(buffer.str(), expected);
  EXPECT_EQ(formatted.load(), c.blocks);
  EXPECT_EQ(heldTooMany.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, OrderedBlockWriterWrites,
    testing::Values(WriterCase{"NoBlocks", 4, 3, 0}, WriterCase{"OneBlock", 4, 3, 1},
                    WriterCase{"OneThread", 1, 3, 40}, WriterCase{"TwoThreadsOneInFlight", 2, 1, 40},
                    WriterCase{"TwoThreadsTwoInFlight", 2, 2, 40}, WriterCase{"FourThreadsThreeInFlight", 4, 3, 100},
                    WriterCase{"EightThreadsSixteenInFlight", 8, 16, 500},
                    WriterCase{"MoreInFlightThanBlocks", 8, 64, 5}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

struct PartCase {
  const char* name;
  unsigned threads;
  size_t blocksInFlight;
  size_t partBytes;
};

class OrderedBlockWriterParts : public testing::TestWithParam<PartCase> {};

TEST_P(OrderedBlockWriterParts, LargeBlocksGoOutInPartsInOrder) {
  const PartCase& c = GetParam();
  constexpr size_t kBlocks = 24;
  constexpr size_t kLines = 40;
  std::ostringstream out;
  std::atomic<size_t> largest{0};
  const OrderedBlockWriter writer(c.threads, c.blocksInFlight, c.partBytes);
  writer.Write(
      kBlocks,
      [&](size_t block, OrderedBlockWriter::Block& text) {
        for (size_t line = 0; line < kLines; ++line) {
          text.Text() += std::to_string(block) + "." + BlockText(line);
          size_t seen = largest.load();
          while (text.Text().size() > seen && !largest.compare_exchange_weak(seen, text.Text().size())) {
          }
          text.WriteOutIfLarge();
        }
      },
      out);
  std::string expected;
  size_t longestLine = 0;
  for (size_t block = 0; block < kBlocks; ++block) {
    for (size_t line = 0; line < kLines; ++line) {
      const std::string text = std::to_string(block) + "." + BlockText(line);
      expected += text;
      longestLine = std::max(longestLine, text.size());
    }
  }
  EXPECT_EQ(out.str(), expected);
  // What a block holds: below the part size before its last line came.
  EXPECT_LT(largest.load(), c.partBytes + longestLine);
}

INSTANTIATE_TEST_SUITE_P(Blocks, OrderedBlockWriterParts,
                         testing::Values(PartCase{"OneThreadEveryLine", 1, 2, 1}, PartCase{"FourThreadsEveryLine", 4, 4, 1},
                                         PartCase{"FourThreadsOneInFlight", 4, 1, 100},
                                         PartCase{"EightThreadsFewLines", 8, 16, 300}),
                         [](const testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  unsigned threads;
  size_t failingBlock;
};

class OrderedBlockWriterFails : public testing::TestWithParam<FailureCase> {};

TEST_P(OrderedBlockWriterFails, OnTheWritingThreadAfterTheBlocksBefore) {
  const FailureCase& c = GetParam();
  constexpr size_t kBlocks = 30;
  std::ostringstream out;
  const OrderedBlockWriter writer(c.threads, 4, 16);
  const auto write = [&] {
    writer.Write(
        kBlocks,
        [&c](size_t block, OrderedBlockWriter::Block& text) {
          // Half the block first, written out as a part: what follows the failure is not.
          const std::string whole = BlockText(block);
          text.Text() = whole.substr(0, whole.size() / 2);
          text.WriteOutIfLarge();
          if (block == c.failingBlock) throw std::bad_alloc();
          text.Text() += whole.substr(whole.size() / 2);
        },
        out);
  };
  EXPECT_THROW(write(), std::bad_alloc);
  std::string expected;
  for (size_t block = 0; block < c.failingBlock; ++block) expected += BlockText(block);
  // The failing block's first part may have gone out before it failed, nothing after it.
  const std::string written = out.str();
  ASSERT_EQ(written.substr(0, expected.size()), expected);
  const std::string failing = BlockText(c.failingBlock);
  const std::string rest = written.substr(expected.size());
  EXPECT_TRUE(rest.empty() || rest == failing.substr(0, failing.size() / 2)) << rest;
}

INSTANTIATE_TEST_SUITE_P(Blocks, OrderedBlockWriterFails,
                         testing::Values(FailureCase{"OneThreadFirstBlock", 1, 0}, FailureCase{"OneThreadMidway", 1, 7},
                                         FailureCase{"FourThreadsFirstBlock", 4, 0},
                                         FailureCase{"FourThreadsMidway", 4, 7},
                                         FailureCase{"EightThreadsLastBlock", 8, 29}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

ScanReport SmallReport(const ScanRecords& records) {
  ScanReport report;
  report.drive = 'C';
  report.fileSystem = "FAT16";
  report.recordCount = 13;
  report.records = records;
  report.notListed = NotListedCounts{3, 5, 1};
  return report;
}

// What one block on one thread writes: the listing walked from its start.
constexpr ScanWriting kWholeOnOneThread{1, 1 << 30, 1};

std::string Json(const ScanReport& report, const ScanWriting& writing) {
  std::ostringstream out;
  WriteScanJson(report, out, writing);
  return out.str();
}

std::string Text(const ScanReport& report, const ScanWriting& writing) {
  std::ostringstream out;
  WriteScanText(report, out, writing);
  return out.str();
}

// The "path" value of the record with index in a JSON listing; "" when it has none.
std::string JsonPathOf(const std::string& json, int32_t index) {
  const std::string start = "\n  {\"index\": " + std::to_string(index) + ",";
  const size_t record = json.find(start);
  if (record == std::string::npos) return "";
  const size_t path = json.find("\"path\": ", record);
  const size_t end = json.find(", \"shortName\"", path);
  if (path == std::string::npos || end == std::string::npos) return "";
  return json.substr(path + 8, end - path - 8);
}

TEST(ScanListing, RecordPathsAndSummaryAreThoseOfTheLaidOutRecords) {
  const ScanTree tree = MakeSmallScanTree();
  CDeletedEntryArray entries;
  tree.LayOut(entries);
  const std::string json = Json(SmallReport(ScanRecords(tree)), kWholeOnOneThread);
  uint64_t files = 0;
  uint64_t bytes = 0;
  RecordPathWalk walk;
  for (int32_t i = 1; i < entries.GetSize(); ++i) {
    const DeletedEntry& r = entries[i];
    const std::string& path = walk.Visit(i, r);
    const bool listed = r.depth > 0 && r.kind < ENTRY_FAILED;
    std::string expected;
    if (listed) AppendJsonString(expected, path);
    EXPECT_EQ(JsonPathOf(json, i), expected) << "record " << i << " (" << r.name << ")";
    if (listed && r.kind == ENTRY_DELETED_FILE) {
      ++files;
      bytes += r.fileSize;
    }
  }
  // The walk through the levels that are there: an entry of a directory left out hangs
  // from the record before it, and a record after a jump goes through the one that jumped.
  EXPECT_EQ(JsonPathOf(json, 5), "\"Documents/orphan.txt\"");
  EXPECT_EQ(JsonPathOf(json, 8), "\"Old Stuff/jumped.txt/next to it.txt\"");
  EXPECT_EQ(JsonPathOf(json, 12), "\"LOST.003/found again.bin\"");
  EXPECT_EQ(JsonPathOf(json, 9), "") << "a failed entry is not listed";
  const std::string summary = "\"deletedFiles\": " + std::to_string(files) + ", \"deletedDirectories\": 2, ";
  EXPECT_NE(json.find(summary), std::string::npos) << json;
  EXPECT_NE(json.find("\"totalBytes\": " + std::to_string(bytes) +
                      ", \"notListed\": {\"startClusterInUse\": 3, \"judgedGarbage\": 5, \"unreadableDirectories\": 1}}"),
            std::string::npos)
      << json;

  const std::string text = Text(SmallReport(ScanRecords(tree)), kWholeOnOneThread);
  EXPECT_NE(text.find(std::to_string(files) + " deleted files ("), std::string::npos) << text;
  EXPECT_NE(text.find("\n    a long name that takes"), std::string::npos) << text;
  EXPECT_NE(text.find("\na\\/b\\\\c\\x1b name.txt "), std::string::npos) << text;
}

struct ListingCase {
  const char* name;
  ScanWriting writing;
};

class ScanListingBlocks : public testing::TestWithParam<ListingCase> {};

TEST_P(ScanListingBlocks, AreTheListingWalkedFromItsStart) {
  const ScanWriting& writing = GetParam().writing;
  const ScanTree tree = MakeSmallScanTree();
  CDeletedEntryArray entries;
  tree.LayOut(entries);
  const ScanReport fromTree = SmallReport(ScanRecords(tree));
  const ScanReport fromArray = SmallReport(ScanRecords(entries));
  const std::string json = Json(fromTree, kWholeOnOneThread);
  const std::string text = Text(fromTree, kWholeOnOneThread);
  ASSERT_NE(json.find("next to it.txt"), std::string::npos);
  ASSERT_NE(text.find("next to it.txt"), std::string::npos);
  // Run a few times: with several workers the blocks finish in another order each time.
  for (int run = 0; run < 5; ++run) {
    EXPECT_EQ(Json(fromTree, writing), json) << "run " << run;
    EXPECT_EQ(Text(fromTree, writing), text) << "run " << run;
    EXPECT_EQ(Json(fromArray, writing), json) << "run " << run;
    EXPECT_EQ(Text(fromArray, writing), text) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writing, ScanListingBlocks,
    testing::Values(ListingCase{"Defaults", {}}, ListingCase{"OneThreadBlocksOfOne", {1, 1, 1}},
                    ListingCase{"TwoThreadsBlocksOfOne", {2, 1, 2}}, ListingCase{"ThreeThreadsBlocksOfTwo", {3, 2, 3}},
                    ListingCase{"FourThreadsBlocksOfThree", {4, 3, 8}}, ListingCase{"EightThreadsBlocksOfOne", {8, 1, 16}},
                    ListingCase{"EightThreadsBlocksOfFive", {8, 5, 2}}, ListingCase{"BlocksOfFourteen", {4, 14, 4}},
                    ListingCase{"OneThreadEveryRecordAPart", {1, 4, 1, 1}},
                    ListingCase{"FourThreadsEveryRecordAPart", {4, 5, 3, 1}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST(ScanListing, BlocksCoverTheRecordsAndLeadInWithTheChainBeforeThem) {
  const ScanTree tree = MakeSmallScanTree();
  const ScanRecords records(tree);
  for (int32_t perBlock = 1; perBlock <= 16; ++perBlock) {
    const RecordBlocks blocks(records, 1, perBlock, true);
    // The chain a walk from record 1 has just before each index.
    std::vector<std::vector<int32_t>> chains(static_cast<size_t>(records.End()) + 1);
    RecordPathWalk walk;
    for (int32_t i = 1; i < records.End(); ++i) {
      records.ForEach(i, i + 1, [&walk](int32_t at, const DeletedEntry& r) { walk.Visit(at, r); });
      chains[static_cast<size_t>(i) + 1] = walk.Chain();
    }
    int32_t next = 1;
    for (size_t b = 0; b < blocks.Count(); ++b) {
      EXPECT_EQ(blocks.First(b), next) << perBlock << " a block, block " << b;
      EXPECT_GT(blocks.Last(b), blocks.First(b)) << perBlock << " a block, block " << b;
      EXPECT_LE(blocks.Last(b) - blocks.First(b), perBlock);
      const std::span<const int32_t> leadIn = blocks.LeadIn(b);
      EXPECT_EQ(std::vector<int32_t>(leadIn.begin(), leadIn.end()), chains[static_cast<size_t>(blocks.First(b))])
          << perBlock << " a block, block " << b;
      next = blocks.Last(b);
    }
    EXPECT_EQ(next, records.End()) << perBlock << " a block";
    EXPECT_TRUE(RecordBlocks(records, 1, perBlock, false).LeadIn(0).empty());
  }
  // The block starting at "next to it.txt" walks "Old Stuff" and "jumped.txt" first.
  const RecordBlocks single(records, 1, 1, true);
  const std::span<const int32_t> leadIn = single.LeadIn(7);
  EXPECT_EQ(std::vector<int32_t>(leadIn.begin(), leadIn.end()), (std::vector<int32_t>{6, 7}));
}

// A real volume with a deleted tree, scanned with the search for lost directory clusters,
// once for output only (the tree) and once into the record array.
TEST(ScanListing, RealVolumeInBlocksIsTheListingOfOneWalkFromTreeAndArray) {
  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat16, 16 << 20, {"-s", "1"}));
  const std::string small = (dir / "small").string();
  WriteFileBytes(small, SeededContent(700, 3));
  ASSERT_TRUE(WritePhotosAndGoneTree(image, small, 40));
  const ScanFixture fixture(image.path());

  std::vector<std::string> listings;  // JSON and text, one walk, then in blocks
  for (const bool forOutputOnly : {true, false}) {
    DocumentSetup setup;
    RecordingUser user;
    setup.user = &user;
    CDezUzerDoc document(setup);
    document.recordsForOutputOnly = forOutputOnly ? 1 : 0;
    document.searchLostClusters = 1;
    document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(fixture.letter() - 'A'));
    const FatScannerCore* scanner = document.CurrentScanner();
    ASSERT_NE(scanner, nullptr);
    ASSERT_EQ(scanner->scanTree != nullptr, forOutputOnly);
    ASSERT_TRUE(scanner->entries);
    ScanReport report = SmallReport(scanner->scanTree ? ScanRecords(*scanner->scanTree) : ScanRecords(*scanner->entries));
    report.recordCount = scanner->recordCount;
    const std::string json = Json(report, kWholeOnOneThread);
    const std::string text = Text(report, kWholeOnOneThread);
    EXPECT_NE(json.find("Gone/a file with a long name 39.txt"), std::string::npos) << json;
    for (const ScanWriting writing : {ScanWriting{8, 3, 4}, ScanWriting{3, 1, 2, 1}}) {
      EXPECT_EQ(Json(report, writing), json) << (forOutputOnly ? "tree" : "array");
      EXPECT_EQ(Text(report, writing), text) << (forOutputOnly ? "tree" : "array");
    }
    listings.push_back(json);
    listings.push_back(text);
  }
  // The array's listing is the tree's.
  ASSERT_EQ(listings.size(), 4u);
  EXPECT_EQ(listings[2], listings[0]);
  EXPECT_EQ(listings[3], listings[1]);
}

TEST(ScanListing, WithoutRecordsOrFileSystemListsNone) {
  const ScanTree tree = MakeSmallScanTree();
  ScanReport report = SmallReport(ScanRecords(tree));
  report.fileSystem.clear();
  for (const ScanWriting writing : {kWholeOnOneThread, ScanWriting{8, 1, 4}}) {
    EXPECT_EQ(Json(report, writing).find("orphan"), std::string::npos);
    EXPECT_EQ(Text(report, writing), "Drive C:\n");
  }
  report = SmallReport(ScanRecords());
  const std::string json = Json(report, ScanWriting{8, 1, 4});
  EXPECT_NE(json.find("\"records\": [],\n \"summary\": {\"deletedFiles\": 0,"), std::string::npos) << json;
  EXPECT_EQ(Text(report, ScanWriting{8, 1, 4}), "Drive C: (FAT16)\n");
}

}  // namespace
