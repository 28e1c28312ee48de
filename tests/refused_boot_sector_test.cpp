// Boot sectors that the FAT12/16 scanner or the FAT32 scanner refuses, each scanned in
// process through the document and by the CLI on the same image: the outcome flags, only
// the failure records left, the lock given back, the image unchanged, one message, no
// listing and a failing exit status. Then real images cut short before their FAT or their
// root directory: the CLI names the area that lies past the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "format/LittleEndian.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "document/DezUzerDoc.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDiskUnusable = "The program cannot work with this disk.\n";
constexpr const char* kFatUnreadable = "The program cannot work with this drive:\nthe FAT could not be read.";

enum class Base { kFloppy, kFat16, kFat32 };
enum class Scanner { kFat, kFat32 };

struct Outcome {
  int32_t bootReadFailed;
  int32_t fatFailed;
  int32_t lockResult;
  int32_t isFat32;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{bootReadFailed " << o.bootReadFailed << ", fatFailed " << o.fatFailed << ", lockResult "
             << o.lockResult << ", isFat32 " << o.isFat32 << "}";
}

// The FAT could not be used, after the boot sector was read under a granted lock.
constexpr Outcome kFatRefused{0, 1, 0, 0};
constexpr Outcome kFat32Refused{0, 1, 0, 1};

struct RefusedBootCase {
  const char* name;
  Base base;
  std::vector<BootPoke> pokes;  // written into the base volume's boot sector, in order
  Scanner scanner;              // the one that refuses it
  Outcome outcome;
  std::string message;  // the one message, shown by the document and printed by the CLI
};
void PrintTo(const RefusedBootCase& c, std::ostream* out) { *out << c.name; }

FatImageLayout LayoutOf(Base base) {
  switch (base) {
    case Base::kFloppy: return FatImageLayout::Floppy144();
    case Base::kFat16: return FatImageLayout::Fat16(20480, 4);
    case Base::kFat32: return FatImageLayout::Fat32(70000);
  }
  return FatImageLayout::Floppy144();
}

// The JSON string of a message: its line breaks are the only characters that need escaping.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
  return quoted + "\"";
}

template <typename FatScanner>
void ExpectRefused(const FatScanner& scanner, const Outcome& expected) {
  EXPECT_EQ((Outcome{scanner.bootReadFailed, scanner.fatFailed, scanner.lockResult, scanner.isFat32}), expected);
  EXPECT_EQ(scanner.recordCount, 0);
  // The failure sentinels: the template's values under the names "drive" and "last Dummy".
  ASSERT_EQ(scanner.entries->GetSize(), 2);
  const char* const names[] = {"drive", "last Dummy"};
  for (int32_t i = 0; i < 2; ++i) {
    const DeletedEntry& record = (*scanner.entries)[i];
    EXPECT_STREQ(record.name, names[i]);
    EXPECT_EQ(record.depth, 0) << names[i];
    EXPECT_EQ(record.startSector, 123456789u) << names[i];
    EXPECT_EQ(record.fileSize, 42u) << names[i];
    EXPECT_STREQ(record.sizeText, "xxxxxxxxxx") << names[i];
  }
}

class RefusedBootSector : public testing::TestWithParam<RefusedBootCase> {};

TEST_P(RefusedBootSector, LeavesOnlyTheFailureRecordsAndTheVolumeAsItWas) {
  const RefusedBootCase& c = GetParam();
  FatImageBuilder b(LayoutOf(c.base));
  const auto lost = b.AddFile(b.Root(), "LOST.TXT", "lost");
  ASSERT_TRUE(lost);
  ASSERT_TRUE(b.Delete(b.Root(), lost->slotIndex));
  for (const BootPoke& poke : c.pokes) ASSERT_TRUE(ApplyBootPoke(b, poke)) << "offset " << poke.offset;
  // The letter the CLI gives a bare image of that size: floppies from A:, the rest from C:.
  const char letter = c.base == Base::kFloppy ? 'A' : 'C';
  ScanFixture fixture(b, letter);
  const std::string image = fixture.imagePath();
  const uint64_t before = FileHash(image);

  {
    RecordingUser user;
    DocumentSetup setup;
    setup.user = &user;
    CDezUzerDoc document(setup);
    document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
    EXPECT_EQ(user.messages, (std::vector<ShownMessage>{{c.message, MessageIcon::kWarning}}));
    EXPECT_EQ(user.titles, std::vector<std::string>{std::string("Drive ") + letter + " "});
    if (c.scanner == Scanner::kFat) {
      EXPECT_EQ(document.fileSystemType, FILE_SYSTEM_FAT16);
      ASSERT_NE(document.fatScanner, nullptr);
      EXPECT_EQ(document.fat32Scanner, nullptr);
      ExpectRefused(*document.fatScanner, c.outcome);
    } else {
      EXPECT_EQ(document.fileSystemType, FILE_SYSTEM_FAT32);
      ASSERT_NE(document.fat32Scanner, nullptr);
      EXPECT_EQ(document.fatScanner, nullptr);
      ExpectRefused(*document.fat32Scanner, c.outcome);
    }
    ASSERT_NE(document.CurrentEntries(), nullptr);  // what the views show
    EXPECT_EQ(document.CurrentEntries()->GetSize(), 2);
    // The scanner gave its lock back while the document still holds its device: another
    // holder gets it. Released again for the CLI.
    EXPECT_EQ(fixture.device()->Lock(letter), 0);
    EXPECT_EQ(fixture.device()->Unlock(letter), 0);
  }

  const ToolResult text = RunTool({SV_CLI_PATH, "scan", image});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(text.err, c.message + "\n");
  EXPECT_EQ(text.out, "") << "a volume that was not scanned gets no listing";
  const ToolResult json = RunTool({SV_CLI_PATH, "scan", "--json", image});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_NE(json.out.find("\"messages\": [" + JsonString(c.message) + "]"), std::string::npos) << json.out;
  const fs::path out = fixture.dir() / "out";
  fs::create_directory(out);
  const ToolResult recover = RunTool({SV_CLI_PATH, "recover", "--all", "--to", out.string(), image});
  EXPECT_EQ(recover.exitCode, 1) << recover.err;  // the volume could not be scanned
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_EQ(Listing(fixture.dir().path()), (std::set<std::string>{"out", "volume.img"}));

  EXPECT_EQ(FileHash(image), before);
}

// The cluster limit of the FAT32 base: a root cluster there is just outside the volume.
uint32_t Fat32BaseClusterLimit() { return FatImageBuilder(LayoutOf(Base::kFat32)).clusterLimit(); }

std::vector<RefusedBootCase> Cases() {
  // A 32-bit total counts only when the 16-bit one is 0.
  const BootPoke noTotal16{BOOT_TOTAL_SECTORS_16, 16, 0};
  return {
      // The FAT12/16 scanner: geometry it refuses before it sizes or divides anything by it.
      {"BytesPerSectorZero", Base::kFat16, {{BOOT_BYTES_PER_SECTOR, 16, 0}}, Scanner::kFat, kFatRefused,
       kFatUnreadable},
      {"BytesPerSectorNotAPowerOfTwo", Base::kFloppy, {{BOOT_BYTES_PER_SECTOR, 16, 1000}}, Scanner::kFat,
       kFatRefused, kDiskUnusable},
      {"SectorsPerClusterZero", Base::kFloppy, {{BOOT_SECTORS_PER_CLUSTER, 8, 0}}, Scanner::kFat, kFatRefused,
       kDiskUnusable},
      {"SectorsPerClusterNotAPowerOfTwo", Base::kFat16, {{BOOT_SECTORS_PER_CLUSTER, 8, 3}}, Scanner::kFat,
       kFatRefused, kFatUnreadable},
      {"ReservedSectorsZero", Base::kFat16, {{BOOT_RESERVED_SECTORS, 16, 0}}, Scanner::kFat, kFatRefused,
       kFatUnreadable},
      {"FatCountZero", Base::kFloppy, {{BOOT_FAT_COUNT, 8, 0}}, Scanner::kFat, kFatRefused, kDiskUnusable},
      {"FatTooSmallOnAFloppy", Base::kFloppy, {{BOOT_SECTORS_PER_FAT_16, 16, 1}}, Scanner::kFat, kFatRefused,
       kDiskUnusable},
      {"FatTooSmallOnAFixedDisk", Base::kFat16, {{BOOT_SECTORS_PER_FAT_16, 16, 1}}, Scanner::kFat, kFatRefused,
       kFatUnreadable},
      {"TotalSectorsBelowTheDataStart", Base::kFloppy, {{BOOT_TOTAL_SECTORS_16, 16, 20}}, Scanner::kFat,
       kFatRefused, kDiskUnusable},
      {"TotalSectors32FarBeyondTheImage", Base::kFat16, {noTotal16, {BOOT_TOTAL_SECTORS_32, 32, 0xFFFFFFF0u}},
       Scanner::kFat, kFatRefused, kFatUnreadable},

      // 0 sectors per FAT in the 16-bit field makes it a FAT32 boot sector, whose own FAT
      // size does not fit the floppy.
      {"SectorsPerFatZeroOnAFloppy", Base::kFloppy, {{BOOT_SECTORS_PER_FAT_16, 16, 0}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},

      // The FAT32 scanner.
      {"Fat32TotalSectorsZero", Base::kFat32, {{BOOT_TOTAL_SECTORS_32, 32, 0}}, Scanner::kFat32, kFat32Refused,
       kFatUnreadable},
      {"Fat32TotalSectorsNear2To32", Base::kFat32, {{BOOT_TOTAL_SECTORS_32, 32, 0xFFFFFFFEu}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},
      {"Fat32BytesPerSectorZero", Base::kFat32, {{BOOT_BYTES_PER_SECTOR, 16, 0}}, Scanner::kFat32, kFat32Refused,
       kFatUnreadable},
      {"Fat32SectorsPerClusterZero", Base::kFat32, {{BOOT_SECTORS_PER_CLUSTER, 8, 0}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},
      {"Fat32FatCountZero", Base::kFat32, {{BOOT_FAT_COUNT, 8, 0}}, Scanner::kFat32, kFat32Refused,
       kFatUnreadable},
      {"Fat32RootClusterZero", Base::kFat32, {{BOOT32_ROOT_CLUSTER, 32, 0}}, Scanner::kFat32, kFat32Refused,
       kFatUnreadable},
      {"Fat32RootClusterAtTheClusterLimit", Base::kFat32, {{BOOT32_ROOT_CLUSTER, 32, Fat32BaseClusterLimit()}},
       Scanner::kFat32, kFat32Refused, kFatUnreadable},
      {"Fat32RootClusterFarOutside", Base::kFat32, {{BOOT32_ROOT_CLUSTER, 32, 0x00FFFFFF}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},
      {"Fat32FatTooSmall", Base::kFat32, {{BOOT32_SECTORS_PER_FAT, 32, 4}}, Scanner::kFat32, kFat32Refused,
       kFatUnreadable},
      {"Fat32FatLongerThanTheVolume", Base::kFat32, {{BOOT32_SECTORS_PER_FAT, 32, 0x40000000}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},
      {"Fat32SectorsPerFatTimesCountOverflows", Base::kFat32, {{BOOT32_SECTORS_PER_FAT, 32, 0x80000001u}},
       Scanner::kFat32, kFat32Refused, kFatUnreadable},
      {"Fat32ActiveCopyBeyondTheFatCount", Base::kFat32, {{BOOT32_EXTENDED_FLAGS, 16, 0x0082}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},
      {"Fat32ActiveCopyFarBeyondTheFatCount", Base::kFat32, {{BOOT32_EXTENDED_FLAGS, 16, 0x0085}}, Scanner::kFat32,
       kFat32Refused, kFatUnreadable},
  };
}

INSTANTIATE_TEST_SUITE_P(
    BootSectors, RefusedBootSector, testing::ValuesIn(Cases()),
    [](const testing::TestParamInfo<RefusedBootCase>& info) { return std::string(info.param.name); });

// Where an imaging run stopped: inside the first FAT copy, or after the FATs, where a
// FAT12/16 volume's fixed root directory and a FAT32 volume's root cluster begin.
enum class Cut { kInsideTheFirstFat, kBeforeTheRootDirectory };

struct CutImageCase {
  const char* name;
  FatType type;
  uint64_t declaredBytes;  // the volume mkfs.fat makes, sparse
  std::vector<std::string> mkfsArguments;
  Cut cut;
  std::string message;  // the document's message for the drive
};
void PrintTo(const CutImageCase& c, std::ostream* out) { *out << c.name; }

// The boot sector's areas, read here on their own: the FAT copy 0 that holds the volume's
// entries and the root directory, each as its first sector and sector count.
struct BootAreas {
  uint64_t bytesPerSector;
  uint64_t totalSectors;
  uint64_t fatFirst;
  uint64_t fatSectors;
  uint64_t rootFirst;
  uint64_t rootSectors;
};
BootAreas AreasOf(const std::string& image, FatType type) {
  const std::vector<uint8_t> boot = ReadFileRange(image, 0, 512);
  const uint64_t bytesPerSector = le16(boot, 11);
  const uint64_t sectorsPerCluster = boot[13];
  const uint64_t reserved = le16(boot, 14);
  const uint64_t fats = boot[16];
  const uint64_t total = le16(boot, 19) != 0 ? le16(boot, 19) : le32(boot, 32);
  const bool fat32 = type == FatType::kFat32;
  const uint64_t perFat = fat32 ? le32(boot, 36) : le16(boot, 22);
  const uint64_t rootSectors = fat32 ? sectorsPerCluster : (le16(boot, 17) * 32 + bytesPerSector - 1) / bytesPerSector;
  const uint64_t afterFats = reserved + fats * perFat;
  const uint64_t firstData = fat32 ? afterFats : afterFats + le16(boot, 17) * 32 / bytesPerSector;
  const uint64_t clusterLimit = (total - firstData) / sectorsPerCluster + 2;
  const uint64_t entryBytes = fat32 ? clusterLimit * 4 : clusterLimit * 2;
  const uint64_t fatSectors = std::min(perFat, (entryBytes + bytesPerSector - 1) / bytesPerSector);
  const uint64_t rootFirst = fat32 ? firstData + (le32(boot, 44) - 2) * sectorsPerCluster : afterFats;
  return {bytesPerSector, total, reserved, fatSectors, rootFirst, rootSectors};
}

class CutImage : public testing::TestWithParam<CutImageCase> {};

TEST_P(CutImage, IsRefusedWithNoListingAndTheMissingAreaNamed) {
  const CutImageCase& c = GetParam();
  TempDir dir;
  RealImage made((dir / "volume.img").string());
  ASSERT_TRUE(made.Format(c.type, c.declaredBytes, c.mkfsArguments));
  const BootAreas areas = AreasOf(made.path(), c.type);
  const bool fatCut = c.cut == Cut::kInsideTheFirstFat;
  const uint64_t cutSectors = fatCut ? areas.fatFirst + areas.fatSectors / 2 : areas.rootFirst;
  fs::resize_file(made.path(), cutSectors * areas.bytesPerSector);
  const uint64_t before = FileHash(made.path());

  const uint64_t first = fatCut ? areas.fatFirst : areas.rootFirst;
  const uint64_t count = fatCut ? areas.fatSectors : areas.rootSectors;
  const std::string missing = std::string(fatCut ? "The FAT" : "The root directory") + " (sectors " +
                              std::to_string(first) + " to " + std::to_string(first + count - 1) +
                              ") lies past the end of the image or device, which holds " + std::to_string(cutSectors) +
                              " sectors of the " + std::to_string(areas.totalSectors) + " its boot sector declares.";
  const ToolResult text = RunTool({SV_CLI_PATH, "scan", made.path()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, c.message + "\n" + missing + "\n");
  const ToolResult deep = RunTool({SV_CLI_PATH, "scan", "--deep", made.path()});
  EXPECT_EQ(deep.exitCode, 1);
  EXPECT_EQ(deep.out, "");
  const ToolResult json = RunTool({SV_CLI_PATH, "scan", "--json", made.path()});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_NE(json.out.find("\"messages\": [" + JsonString(c.message) + "]"), std::string::npos) << json.out;
  EXPECT_EQ(FileHash(made.path()), before);
}

// The FAT16 images end below floppy size once cut: the CLI letters them A: and removable.
INSTANTIATE_TEST_SUITE_P(
    ImagingStoppedEarly, CutImage,
    testing::Values(CutImageCase{"Fat32RootDirectoryPastTheEnd", FatType::kFat32, uint64_t{64} << 30, {"-s", "64"},
                                 Cut::kBeforeTheRootDirectory, kFatUnreadable},
                    CutImageCase{"Fat32FatPastTheEnd", FatType::kFat32, uint64_t{64} << 30, {"-s", "64"},
                                 Cut::kInsideTheFirstFat, kFatUnreadable},
                    CutImageCase{"Fat16RootDirectoryPastTheEnd", FatType::kFat16, uint64_t{1} << 30, {"-s", "32"},
                                 Cut::kBeforeTheRootDirectory, kDiskUnusable},
                    CutImageCase{"Fat16FatPastTheEnd", FatType::kFat16, uint64_t{1} << 30, {"-s", "32"},
                                 Cut::kInsideTheFirstFat, kDiskUnusable}),
    [](const testing::TestParamInfo<CutImageCase>& info) { return std::string(info.param.name); });

}  // namespace
