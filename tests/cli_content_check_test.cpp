// Where users see the content check: `scan --check` (a column, a JSON field), and `recover`
// --check (a line for each damaged file, the summary) and the report's field, on a real mtools volume
// with a photo that a later file overwrote in the middle, a whole one and a file of a
// format the check does not know.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/JsonSchemaCheck.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr uint64_t kVolumeBytes = uint64_t{64} << 20;

class CliContentCheck : public testing::Test {
 protected:
  void SetUp() override {
    image_ = RealImage((dir_ / "card.img").string());
    ASSERT_TRUE(image_.Format(FatType::kFat32, kVolumeBytes, {"-s", "1"}));
    ASSERT_TRUE(image_.MakeDir("::/DCIM"));
    ContentSample photo;
    ASSERT_TRUE(MakeContentSample("jpeg", dir_ / "photo", 200 << 10, photo));
    const fs::path host = dir_ / "photo" / photo.name;
    ASSERT_TRUE(image_.CopyIn(host.string(), "::/DCIM/Overwritten photo.jpg"));
    ASSERT_TRUE(image_.CopyIn(host.string(), "::/DCIM/Whole photo.jpg"));
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    WriteWholeFile(dir_ / "data.bin", data);
    ASSERT_TRUE(image_.CopyIn((dir_ / "data.bin").string(), "::/DCIM/Unknown data.bin"));
    for (const char* name : {"Overwritten photo.jpg", "Whole photo.jpg", "Unknown data.bin"}) {
      ASSERT_TRUE(image_.Delete(std::string("::/DCIM/") + name));
    }
    // The first photo starts at cluster 4 (2 is the root, 3 DCIM): a later file in its middle.
    image_.SetNextFreeHint(4 + static_cast<uint32_t>(photo.bytes.size() / 1024));
    ASSERT_TRUE(image_.CopyIn((dir_ / "data.bin").string(), "::/LATER.BIN"));
  }

  TempDir dir_;
  RealImage image_{""};
};

TEST_F(CliContentCheck, ScanCheckAddsAColumnAndAFieldAndWritesNothing) {
  const std::vector<uint8_t> before = ReadWholeFile(image_.path());
  const ToolResult text = Cli({"scan", "--check", image_.path()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Modified             Content\n"), std::string::npos) << text.out;
  EXPECT_TRUE(std::regex_search(text.out, std::regex("Overwritten photo\\.jpg .*  damaged at byte [0-9]+ \\(")))
      << text.out;
  EXPECT_TRUE(std::regex_search(text.out, std::regex("Whole photo\\.jpg .*  intact(  \\(fair: [^\\n]*\\))?\\n"))) << text.out;
  EXPECT_TRUE(std::regex_search(text.out, std::regex("Unknown data\\.bin .*  not checked\\n"))) << text.out;

  const ToolResult json = Cli({"scan", "--check", "--json", image_.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"name\": \"Whole photo.jpg\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(json.out, std::regex("\"name\": \"Overwritten photo.jpg\".*\"content\": \\{\"verdict\": "
                                                     "\"damaged\", \"offset\": [0-9]+, \"format\": \"JPEG\"")))
      << json.out;
  EXPECT_NE(json.out.find("\"content\": {\"verdict\": \"notChecked\", \"offset\": null"), std::string::npos);
  WriteWholeFile(dir_ / "scan.json", std::vector<uint8_t>(json.out.begin(), json.out.end()));
  EXPECT_TRUE(MatchesSchema(dir_ / "scan.json", "scan.schema.json"));
  EXPECT_EQ(ReadWholeFile(image_.path()), before) << "the scanned volume was written";

  // Without --check the listing has neither.
  const ToolResult plain = Cli({"scan", "--json", image_.path()});
  EXPECT_EQ(plain.out.find("\"content\""), std::string::npos);
  EXPECT_EQ(Cli({"scan", image_.path()}).out.find("Content"), std::string::npos);
}

TEST_F(CliContentCheck, RecoverNamesTheDamagedFilesSumsUpAndReportsEachVerdict) {
  const fs::path out = dir_ / "out";
  const fs::path report = dir_ / "report.json";
  const ToolResult run =
      Cli({"recover", "--all", "--check", "--report", report.string(), "--to", out.string(), image_.path()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The summary comes after the messages of the run, the lines before it are as they were.
  EXPECT_TRUE(std::regex_search(run.out, std::regex("^File\\(s\\) were recovered to: .*\\n3 recovered: 1 intact, 1 "
                                                     "damaged, 1 not checked\\n$")))
      << run.out;
  EXPECT_TRUE(std::regex_search(run.err, std::regex("^DCIM/Overwritten photo\\.jpg: damaged at byte [0-9]+: .+ \\(" +
                                                    out.string() + "/DCIM/Overwritten photo\\.jpg\\)\\n$")))
      << run.err;
  ASSERT_TRUE(MatchesSchema(report, "report.schema.json"));
  const std::vector<uint8_t> bytes = ReadWholeFile(report);
  const std::string json(bytes.begin(), bytes.end());
  EXPECT_TRUE(std::regex_search(json, std::regex("\"path\": \"DCIM/Whole photo.jpg\".*\"content\": \\{\"verdict\": "
                                                 "\"intact\", \"offset\": null, \"format\": \"JPEG\"")))
      << json;
  EXPECT_TRUE(std::regex_search(json, std::regex("\"path\": \"DCIM/Overwritten photo.jpg\".*\"content\": "
                                                 "\\{\"verdict\": \"damaged\", \"offset\": [0-9]+")))
      << json;

  // --quiet keeps the summary, not the per-file lines.
  const ToolResult quiet =
      Cli({"recover", "--all", "--check", "--quiet", "--to", (dir_ / "again").string(), image_.path()});
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(quiet.out.find("3 recovered: 1 intact, 1 damaged, 1 not checked\n"), std::string::npos) << quiet.out;

  // Without --check the run prints what it printed before; a report still carries the verdicts.
  const ToolResult plain = Cli({"recover", "--all", "--to", (dir_ / "plain").string(), image_.path()});
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out.find(" recovered: "), std::string::npos) << plain.out;
}
}  // namespace
