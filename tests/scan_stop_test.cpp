// A scan asked to stop: it walks no directory after the answer, and what it found until
// then stays its result, with the fixed records around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "scan/DeletedEntryArray.h"
#include "tests/support/ScanFixture.h"
#include "volume/FatVolume.h"

namespace {

// A host that answers "stop" from the given question on (0: at once) and counts them.
class StoppingHost : public TestScanHost {
 public:
  explicit StoppingHost(int stopAt) : stopAt_(stopAt) {}
  bool StopRequested() override { return ++asked > stopAt_; }
  int asked = 0;

 private:
  int stopAt_;
};

// The root: a deleted file, then ten directories that each hold one deleted file.
FatImageBuilder TenDirectories() {
  FatImageBuilder b(FatImageLayout::Fat16(20480, 4));
  const auto root = b.Root();
  const auto gone = b.AddFile(root, "ROOT.TXT", "root file");
  b.Delete(root, gone->slotIndex);
  for (int k = 0; k < 10; ++k) {
    const auto directory = b.MakeDirectory(root, "DIR" + std::to_string(k));
    const auto file = b.AddFile(*directory, "FILE.TXT", "file " + std::to_string(k));
    b.Delete(*directory, file->slotIndex);
  }
  return b;
}

std::vector<std::string> Names(const CDeletedEntryArray& entries) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < entries.GetSize(); ++i) names.push_back(entries[i].name);
  return names;
}

struct StopCase {
  const char* name;
  int stopAt;           // questions answered "go on" before the first "stop"
  size_t directories;   // root directories listed afterwards
};

class ScanStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(ScanStopTest, KeepsWhatWasFoundAndWalksNoMore) {
  ScanFixture fixture(TenDirectories());
  StoppingHost host(GetParam().stopAt);
  const auto scanner = fixture.ScanFat(&host);
  ASSERT_TRUE(scanner->Opened());
  const std::vector<std::string> names = Names(*scanner->entries);
  size_t directories = 0;
  for (const std::string& name : names) directories += name.rfind("DIR", 0) == 0 ? 1 : 0;
  EXPECT_EQ(directories, GetParam().directories);
  // The question comes once for each directory until the stop, and once after it for
  // each directory left of the root, which is then passed over at once.
  EXPECT_LE(host.asked, 1 + 10 + 1);
  // The fixed records stay: the drive first, the end of the list last.
  ASSERT_GE(names.size(), 2U);
  EXPECT_EQ((*scanner->entries)[0].depth, 0);
  EXPECT_EQ((*scanner->entries)[scanner->entries->GetSize() - 1].depth, DEPTH_END_OF_LIST);
}

INSTANTIATE_TEST_SUITE_P(
    When, ScanStopTest,
    testing::Values(StopCase{"NeverStops", 1000, 10}, StopCase{"StopsBeforeTheRoot", 0, 0},
                    StopCase{"StopsAfterThreeDirectories", 4, 3}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
