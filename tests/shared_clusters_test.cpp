// Deleted files and directories that claim one cluster: the claim the evidence favours
// keeps its condition, the others become "fair" and say why and with whom, in the record,
// the CLI's listing and its JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "format/ClusterMap.h"
#include "format/UsedClusters.h"
#include "scan/ClusterClaims.h"
#include "scan/ConditionReason.h"
#include "tests/support/CliRun.h"
#include "tests/support/ScanFixture.h"

namespace {

using Slot = FatImageBuilder::Slot;
using ClaimRun = ClusterClaims::Run;

constexpr uint16_t Date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t Time(int hour, int minute) { return static_cast<uint16_t>((hour << 11) | (minute << 5)); }

// A deleted file entry written straight into the root, its clusters left free as a delete
// leaves them.
struct DeletedFile {
  const char* name11;  // first byte is replaced by the deleted mark
  uint32_t cluster;
  uint32_t size;
  uint16_t date = Date(2024, 5, 17);
  uint16_t time = Time(12, 0);
  uint16_t createTime = Time(12, 0);
};

void WriteDeleted(FatImageBuilder& b, uint32_t slot, const DeletedFile& file) {
  Slot entry = FatImageBuilder::ShortEntry(file.name11, FatImageBuilder::kAttrArchive, file.cluster, file.size,
                                           file.date, file.time);
  entry[0] = FatImageBuilder::kDeletedMark;
  entry[DIR_CREATE_TIME] = static_cast<uint8_t>(file.createTime & 0xFF);
  entry[DIR_CREATE_TIME + 1] = static_cast<uint8_t>(file.createTime >> 8);
  entry[DIR_CREATE_DATE] = static_cast<uint8_t>(file.date & 0xFF);
  entry[DIR_CREATE_DATE + 1] = static_cast<uint8_t>(file.date >> 8);
  ASSERT_TRUE(b.WriteSlot(b.Root(), slot, entry));
}

// What one record is expected to show after the scan.
struct Judged {
  const char* name;
  uint8_t condition;
  uint8_t reason;
  const char* other;  // name of the favoured claimant, "" without a reason
  uint32_t cluster;   // first shared cluster, with a reason
};

struct SharedCase {
  const char* name;
  std::vector<DeletedFile> files;
  std::vector<uint32_t> usedClusters;  // marked in use in the FAT
  std::vector<Judged> expected;
};

class SharedClusters : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedClusters, TheFavouredClaimKeepsItsJudgementAndTheOthersSayWhy) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  uint32_t slot = 0;
  for (const DeletedFile& file : GetParam().files) WriteDeleted(b, slot++, file);
  for (const uint32_t cluster : GetParam().usedClusters) ASSERT_TRUE(b.SetFat(cluster, b.endOfChain()));
  ScanFixture fixture(b);
  const auto scanner = fixture.ScanFat();
  ASSERT_NE(scanner->entries, nullptr);
  const CDeletedEntryArray& entries = *scanner->entries;
  for (const Judged& judged : GetParam().expected) {
    SCOPED_TRACE(judged.name);
    const DeletedEntry* record = FindRecord(entries, judged.name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->condition, judged.condition);
    EXPECT_EQ(record->conditionReason, judged.reason);
    if (judged.reason == CONDITION_REASON_NONE) continue;
    ASSERT_GT(record->otherClaimant, 0);
    ASSERT_LT(record->otherClaimant, entries.GetSize());
    EXPECT_STREQ(entries[record->otherClaimant].name, judged.other);
    EXPECT_EQ(record->sharedCluster, judged.cluster);
  }
}

// Floppy clusters are 512 bytes: a size of 1500 takes 3 clusters.
INSTANTIATE_TEST_SUITE_P(
    Crafted, SharedClusters,
    testing::Values(
        SharedCase{"TwoFilesShareAStartCluster",
                   {{"AOLD    TXT", 40, 1500, Date(2024, 5, 17)}, {"ANEW    TXT", 40, 600, Date(2024, 5, 18)}},
                   {},
                   {{"#OLD.TXT", 1, CONDITION_REASON_NEWER_FILE, "#NEW.TXT", 40},
                    {"#NEW.TXT", 0, CONDITION_REASON_NONE, "", 0}}},
        SharedCase{"LaterFileStartsInsideAnEarlierOne",
                   {{"AOLD    TXT", 40, 1500, Date(2024, 5, 17)}, {"ANEW    TXT", 42, 600, Date(2024, 5, 18)}},
                   {},
                   {{"#OLD.TXT", 1, CONDITION_REASON_NEWER_FILE, "#NEW.TXT", 42},
                    {"#NEW.TXT", 0, CONDITION_REASON_NONE, "", 0}}},
        SharedCase{"ThreeClaimantsTheNewestKeepsIt",
                   {{"AFIRST  TXT", 50, 2000, Date(2024, 5, 1)},
                    {"ATHIRD  TXT", 51, 512, Date(2024, 5, 3)},
                    {"ASECOND TXT", 50, 1024, Date(2024, 5, 2)}},
                   {},
                   {{"#FIRST.TXT", 1, CONDITION_REASON_NEWER_FILE, "#SECOND.TXT", 50},
                    {"#SECOND.TXT", 1, CONDITION_REASON_NEWER_FILE, "#THIRD.TXT", 51},
                    {"#THIRD.TXT", 0, CONDITION_REASON_NONE, "", 0}}},
        SharedCase{"SameModificationTheLaterCreationKeepsIt",
                   {{"AEARLY  TXT", 60, 1000, Date(2024, 5, 17), Time(12, 0), Time(9, 0)},
                    {"ALATE   TXT", 60, 1000, Date(2024, 5, 17), Time(12, 0), Time(10, 0)}},
                   {},
                   {{"#EARLY.TXT", 1, CONDITION_REASON_NEWER_FILE, "#LATE.TXT", 60},
                    {"#LATE.TXT", 0, CONDITION_REASON_NONE, "", 0}}},
        // No evidence either way: neither can be trusted.
        SharedCase{"SameTimesBothBecomeFair",
                   {{"ATWIN1  TXT", 70, 1000}, {"ATWIN2  TXT", 71, 1000}},
                   {},
                   {{"#TWIN1.TXT", 1, CONDITION_REASON_SAME_TIME_FILE, "#TWIN2.TXT", 71},
                    {"#TWIN2.TXT", 1, CONDITION_REASON_SAME_TIME_FILE, "#TWIN1.TXT", 71}}},
        SharedCase{"NeighboursThatDoNotOverlapStayGood",
                   {{"ALEFT   TXT", 80, 1024, Date(2024, 5, 17)}, {"ARIGHT  TXT", 82, 1024, Date(2024, 5, 18)}},
                   {},
                   {{"#LEFT.TXT", 0, CONDITION_REASON_NONE, "", 0}, {"#RIGHT.TXT", 0, CONDITION_REASON_NONE, "", 0}}},
        // The recovery passes over the used cluster 91 and takes 93: that is where the
        // newer file lies, not in the contiguous run the one-file test looks at.
        SharedCase{"ClaimsFollowTheRecoveryPastUsedClusters",
                   {{"AOLD    TXT", 90, 1536, Date(2024, 5, 17)}, {"ANEW    TXT", 93, 512, Date(2024, 5, 18)}},
                   {91},
                   {{"#OLD.TXT", 1, CONDITION_REASON_NEWER_FILE, "#NEW.TXT", 93},
                    {"#NEW.TXT", 0, CONDITION_REASON_NONE, "", 0}}},
        SharedCase{"UsedClusterBetweenKeepsThemApart",
                   {{"AOLD    TXT", 100, 512, Date(2024, 5, 17)}, {"ANEW    TXT", 102, 512, Date(2024, 5, 18)}},
                   {101},
                   {{"#OLD.TXT", 0, CONDITION_REASON_NONE, "", 0}, {"#NEW.TXT", 0, CONDITION_REASON_NONE, "", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A deleted directory whose cluster holds entries, and a deleted file that starts in that
// cluster: the directory's entries are evidence that the file's data there is gone.
FatImageBuilder FileInADeletedDirectorysCluster(uint16_t fileDate) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto dir = b.MakeDirectory(b.Root(), "TRASH");
  EXPECT_TRUE(dir);
  const auto inside = b.AddFile(*dir, "INSIDE.TXT", "inside");
  EXPECT_TRUE(inside);
  EXPECT_TRUE(b.DeleteTree(b.Root(), dir->slotIndex));
  WriteDeleted(b, dir->slotIndex + 1, {"ABIG    BIN", dir->cluster, 512, fileDate});
  return b;
}

TEST(SharedClusters, AFileInsideADeletedDirectorysClusterBecomesFair) {
  // Written after the directory, the file still loses: entries in the cluster are firmer
  // evidence than times.
  for (const uint16_t date : {Date(2020, 1, 1), Date(2030, 1, 1)}) {
    const FatImageBuilder b = FileInADeletedDirectorysCluster(date);
    ScanFixture fixture(b);
    const auto scanner = fixture.ScanFat();
    const CDeletedEntryArray& entries = *scanner->entries;
    const DeletedEntry* big = FindRecord(entries, "#BIG.BIN");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->condition, 1);
    EXPECT_EQ(big->conditionReason, CONDITION_REASON_DELETED_DIRECTORY);
    ASSERT_GT(big->otherClaimant, 0);
    EXPECT_STREQ(entries[big->otherClaimant].name, "#RASH");
    EXPECT_EQ(entries[big->otherClaimant].kind, ENTRY_DELETED_DIR);
    EXPECT_EQ(big->sharedCluster, entries[big->otherClaimant].startCluster);
    const DeletedEntry* inside = FindRecord(entries, "#NSIDE.TXT");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->condition, 0);
    EXPECT_EQ(inside->conditionReason, CONDITION_REASON_NONE);
  }
}

// ---- The gather rule, from the FAT alone ---------------------------------------------

struct GatherCase {
  const char* name;
  std::vector<uint32_t> used;  // clusters in use among 2 .. 19
  uint32_t start;
  uint32_t size;  // bytes; clusters are 512 bytes
  std::vector<std::pair<uint32_t, uint32_t>> runs;
};

class GatherRuns : public testing::TestWithParam<GatherCase> {};

TEST_P(GatherRuns, AreTheClustersARecoveryTakes) {
  VolumeGeometry geometry;
  geometry.bytesPerSector = 512;
  geometry.sectorsPerCluster = 1;
  geometry.bytesPerCluster = 512;
  geometry.firstDataSector = 10;
  geometry.clusterLimit = 20;
  geometry.totalSectors = 10 + 18;
  std::vector<uint16_t> fat(20, 0);
  fat[0] = 0xFF8;
  fat[1] = 0xFFF;
  for (const uint32_t c : GetParam().used) fat[c] = 0xFFF;
  const ClusterMap clusters(geometry, fat, FAT12_EOC_THRESHOLD);
  const UsedClusters used(clusters);
  const ClusterClaims claims(geometry, used);
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (const ClaimRun& run : claims.GatherRuns(GetParam().start, GetParam().size)) runs.emplace_back(run.first, run.end);
  EXPECT_EQ(runs, GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(
    Fat, GatherRuns,
    testing::Values(GatherCase{"Contiguous", {}, 5, 1500, {{5, 8}}},
                    GatherCase{"PartOfAClusterTakesIt", {}, 5, 513, {{5, 7}}},
                    GatherCase{"PastUsedClusters", {6, 7, 9}, 5, 2048, {{5, 6}, {8, 9}, {10, 12}}},
                    GatherCase{"RoundFromTheEnd", {3}, 17, 2048, {{17, 20}, {2, 3}}},
                    GatherCase{"NoFurtherThanBackToTheStart", {}, 17, 100000, {{17, 20}, {2, 17}}},
                    GatherCase{"EmptyFileTakesNothing", {}, 5, 0, {}},
                    GatherCase{"StartOutsideTheDataArea", {}, 20, 512, {}},
                    GatherCase{"EverythingInUseBehindTheStart", {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 3, 4},
                               5, 2048, {{5, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What the CLI prints ---------------------------------------------------------------

TEST(SharedClustersCli, ListingAndJsonNameTheFavouredClaimant) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  WriteDeleted(b, 0, {"AOLD    TXT", 40, 1500, Date(2024, 5, 17)});
  WriteDeleted(b, 1, {"ANEW    TXT", 40, 600, Date(2024, 5, 18)});
  TempDir dir;
  const std::string image = (dir / "shared.img").string();
  ASSERT_TRUE(b.WriteTo(image));

  const ToolResult text = Cli({"scan", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("(fair: cluster 40 is also claimed by #NEW.TXT, written later)\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("(1 good, 1 fair,"), std::string::npos) << text.out;

  const std::string json = (dir / "shared.json").string();
  ASSERT_TRUE(ToolSucceeds({"sh", "-c", "\"$0\" scan --json \"$1\" > \"$2\"", SV_CLI_PATH, image, json}));
  constexpr const char* kCheck =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "d = json.load(open(sys.argv[2]))\n"
      "jsonschema.Draft202012Validator(schema).validate(d)\n"
      "r = {x['name']: x for x in d['records']}\n"
      "print(r['#OLD.TXT']['conditionReason'], 'conditionReason' in r['#NEW.TXT'])\n";
  const ToolResult checked = RunTool({"python3", "-c", kCheck, std::string(SV_CLI_SCHEMA_DIR) + "/scan.schema.json", json});
  ASSERT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.out, "{'reason': 'newerFile', 'cluster': 40, 'otherIndex': 2, 'otherPath': '#NEW.TXT'} False\n");
}

}  // namespace
