// The lost first letter of deleted 8.3 names taken from the names beside them: the rule on
// its own, then a camera folder written by mtools as the scan, the CLI and a recovery see it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scan/FirstLetterInference.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Name11(const char* text) {
  std::vector<uint8_t> name(DIR_NAME_LENGTH, ' ');
  for (size_t i = 0; i < DIR_NAME_LENGTH && text[i] != '\0'; ++i) name[i] = static_cast<uint8_t>(text[i]);
  return name;
}

struct LetterCase {
  const char* name;
  std::vector<const char*> neighbours;  // 11-byte names
  const char* lost;                     // its first byte stands for the lost letter
  int expected;                         // the letter, or -1 for none
};

class FirstLetters : public testing::TestWithParam<LetterCase> {};

TEST_P(FirstLetters, ComeFromNamesThatShareThePattern) {
  FirstLetterInference inference;
  for (const char* neighbour : GetParam().neighbours) inference.AddNeighbour(Name11(neighbour));
  std::vector<uint8_t> lost = Name11(GetParam().lost);
  lost[0] = DELETED_MARK;
  const std::optional<uint8_t> letter = inference.LetterFor(lost);
  if (GetParam().expected < 0) {
    EXPECT_FALSE(letter.has_value()) << static_cast<int>(letter.value_or(0));
  } else {
    ASSERT_TRUE(letter.has_value());
    EXPECT_EQ(*letter, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FirstLetters,
    testing::Values(
        LetterCase{"CameraNamesAgree", {"IMG_0216JPG", "IMG_0218JPG", "KEEP    TXT"}, "?MG_0217JPG", 'I'},
        // The camera-folder rule holds across extensions: raw and JPEG side by side.
        LetterCase{"CameraNamesOfOtherExtensions", {"IMG_0216CR2", "IMG_0218JPG"}, "?MG_0217JPG", 'I'},
        LetterCase{"SamePrefixAndExtension", {"NOTES1  TXT", "NOTEBOOKTXT"}, "?OTES   TXT", 'N'},
        LetterCase{"OneNameIsTooFew", {"IMG_0216JPG"}, "?MG_0217JPG", -1},
        LetterCase{"NamesThatDisagree", {"IMG_0216JPG", "JMG_0218JPG", "IMG_0219JPG"}, "?MG_0217JPG", -1},
        LetterCase{"OtherPrefix", {"DSC_0216JPG", "DSC_0218JPG"}, "?MG_0217JPG", -1},
        LetterCase{"SamePrefixOtherExtensionNotACameraName", {"NOTES1  DOC", "NOTEBOOKDOC"}, "?OTES   TXT", -1},
        LetterCase{"PrefixCutShortByPadding", {"AB      TXT", "XB      TXT"}, "?B      TXT", -1},
        LetterCase{"DeletedAndBlankNeighboursDoNotCount", {"\xE5MG_0216JPG", "        JPG", "IMG_0218JPG"},
                   "?MG_0217JPG", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A camera folder made by mtools ------------------------------------------------------

class CameraFolder : public testing::Test {
 protected:
  void SetUp() override {
    image = (dir / "card.img").string();
    RealImage card(image);
    ASSERT_TRUE(card.Format(FatType::kFat16, 16 << 20));
    ASSERT_TRUE(card.MakeDir("::/DCIM"));
    ASSERT_TRUE(card.MakeDir("::/DCIM/100CANON"));
    const std::string photo = (dir / "photo").string();
    WriteFileBytes(photo, std::vector<uint8_t>(3000, 0xD8));
    for (int n = 216; n <= 220; ++n) ASSERT_TRUE(card.CopyIn(photo, "::/DCIM/100CANON/IMG_0" + std::to_string(n) + ".JPG"));
    ASSERT_TRUE(card.CopyIn(photo, "::/DCIM/100CANON/MVI_0221.MOV"));
    ASSERT_TRUE(card.Delete("::/DCIM/100CANON/IMG_0217.JPG"));
    ASSERT_TRUE(card.Delete("::/DCIM/100CANON/IMG_0219.JPG"));
    // Alone of its kind: nothing to take its letter from.
    ASSERT_TRUE(card.Delete("::/DCIM/100CANON/MVI_0221.MOV"));
  }

  TempDir dir;
  std::string image;
};

TEST_F(CameraFolder, DeletedPhotosGetTheLetterTheirNeighboursAgreeOn) {
  ScanFixture fixture(image);
  const auto scanner = fixture.ScanFat();
  ASSERT_NE(scanner->entries, nullptr);
  for (const char* name : {"IMG_0217.JPG", "IMG_0219.JPG"}) {
    const DeletedEntry* photo = FindRecord(*scanner->entries, name);
    ASSERT_NE(photo, nullptr) << name;
    EXPECT_EQ(photo->firstLetter, FIRST_LETTER_INFERRED) << name;
    EXPECT_EQ(photo->rawEntry[0], DELETED_MARK) << "the entry as found stays as found";
  }
  const DeletedEntry* movie = FindRecord(*scanner->entries, "#VI_0221.MOV");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->firstLetter, FIRST_LETTER_AS_FOUND);
}

TEST_F(CameraFolder, TheCliMarksTheLetterAndRecoversUnderTheWholeName) {
  const ToolResult text = Cli({"scan", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("IMG_0217.JPG (first letter inferred)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("#VI_0221.MOV "), std::string::npos) << text.out;

  const std::string json = (dir / "card.json").string();
  ASSERT_TRUE(ToolSucceeds({"sh", "-c", "\"$0\" scan --json \"$1\" > \"$2\"", SV_CLI_PATH, image, json}));
  constexpr const char* kCheck =
      "import json, sys, jsonschema\n"
      "d = json.load(open(sys.argv[2]))\n"
      "jsonschema.Draft202012Validator(json.load(open(sys.argv[1]))).validate(d)\n"
      "print(sorted((r['name'], r.get('firstLetter')) for r in d['records'] if r['kind'] == 'deletedFile'))\n";
  const ToolResult checked = RunTool({"python3", "-c", kCheck, std::string(SV_CLI_SCHEMA_DIR) + "/scan.schema.json", json});
  ASSERT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.out, "[('#VI_0221.MOV', None), ('IMG_0217.JPG', 'inferred'), ('IMG_0219.JPG', 'inferred')]\n");

  const fs::path to = dir / "to";
  const ToolResult recovered = Cli({"recover", "--to", to.string(), "--all", image});
  ASSERT_EQ(recovered.exitCode, 0) << recovered.err << recovered.out;
  const fs::path folder = to / "DCIM" / "100CANON";
  EXPECT_TRUE(fs::exists(folder / "IMG_0217.JPG")) << recovered.out;
  EXPECT_TRUE(fs::exists(folder / "IMG_0219.JPG")) << recovered.out;
}

}  // namespace
