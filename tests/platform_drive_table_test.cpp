#include "platform/InstalledDriveTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "platform/DriveInfo.h"
#include "tests/support/DiskImages.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uint64_t kFloppyBytes = 1474560;
constexpr uint64_t kFat16Bytes = 10 << 20;
constexpr uint64_t kFat32Bytes = 40 << 20;
constexpr uint64_t kGptFatFirstSector = 4096;
constexpr uint64_t kGptFatSectors = 8192;

// The images every test here looks at, built once.
class DriveImages {
 public:
  DriveImages() {
    Require(RealImage(Path("floppy.img")).Format(FatType::kFat12, kFloppyBytes));
    Require(RealImage(Path("fat16.img")).Format(FatType::kFat16, kFat16Bytes));
    Require(RealImage(Path("fat32.img")).Format(FatType::kFat32, kFat32Bytes));
    Require(RealImage(Path("own-entry.img")).Format(FatType::kFat12, kFloppyBytes, {"--mbr=y"}));
    MakePartitionedDisk(Path("disk.img"), dir_.path());
    MakeGptDisk();
    std::vector<uint8_t> linuxOnly(1 << 20, 0);
    PutBytes(linuxOnly, 0, BootRecord({{0x83, 2048, 0}, {0x83, 64, 1900}}));
    WriteFileBytes(Path("linux-only.img"), linuxOnly);
    WriteFileBytes(Path("zeros.img"), std::vector<uint8_t>(1 << 20, 0));
    std::filesystem::create_directory(Path("dest"));
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  // Linux data (1), basic data with FAT (2), basic data without FAT (3); 16 MiB.
  void MakeGptDisk() {
    const std::string disk = Path("gpt.img");
    std::vector<uint8_t> head;
    PutGpt(head, 512, 32768,
           {{kLinuxDataGuid, 2048, 4095},
            {kBasicDataGuid, kGptFatFirstSector, kGptFatFirstSector + kGptFatSectors - 1},
            {kBasicDataGuid, 12288, 14335}});
    WriteFileBytes(disk, head);
    std::filesystem::resize_file(disk, 32768 * kSectorBytes);
    WriteFileAt(disk, 2048 * kSectorBytes, SeededContent(2048 * kSectorBytes, 3));
    Require(RealImage(Path("gpt-part.img")).Format(FatType::kFat12, kGptFatSectors * kSectorBytes));
    WriteFileAt(disk, kGptFatFirstSector * kSectorBytes, ReadFileBytes(Path("gpt-part.img")));
  }

  TempDir dir_;
};

const DriveImages& Images() {
  // Destroyed when the test program ends, and its directory with it.
  static const DriveImages images;
  return images;
}

uint64_t PartitionOffset(int number) {
  for (const DiskPartition& partition : kTestDiskFatPartitions) {
    if (partition.number == number) return partition.firstSector * kSectorBytes;
  }
  return 0;
}

uint64_t PartitionLength(int number) {
  for (const DiskPartition& partition : kTestDiskFatPartitions) {
    if (partition.number == number) return partition.sectorCount * kSectorBytes;
  }
  return 0;
}

struct ExpectedDrive {
  DriveKind kind;
  std::string file;  // image or directory name in the image directory; "/" for the host root
  uint64_t offset = 0;
  uint64_t length = 0;
  bool removable = false;
  int partition = 0;
};

ExpectedDrive Raw(const std::string& file, uint64_t length, bool removable) {
  return {DriveKind::kRawVolume, file, 0, length, removable, 0};
}
ExpectedDrive Part(int number) {
  return {DriveKind::kRawVolume, "disk.img", PartitionOffset(number), PartitionLength(number),
          PartitionLength(number) <= FLOPPY_SIZE_LIMIT, number};
}
ExpectedDrive Host(const std::string& file) { return {DriveKind::kHostDirectory, file}; }

struct TableCase {
  std::string name;
  std::vector<std::string> arguments;  // "L=" prefixes are kept, paths are image names
  std::map<char, ExpectedDrive> drives;
  std::vector<std::string> errorsMention;  // one entry per expected error line
};

void PrintTo(const TableCase& row, std::ostream* out) { *out << row.name; }

std::string Resolve(const std::string& argument) {
  if (argument.size() >= 2 && argument[1] == '=') {
    return argument.substr(0, 2) + (argument.size() > 2 ? Images().Path(argument.substr(2)) : "");
  }
  return Images().Path(argument);
}

class DriveTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(DriveTableTest, FillsTheLetters) {
  const TableCase& row = GetParam();
  std::vector<std::string> arguments;
  for (const std::string& argument : row.arguments) arguments.push_back(Resolve(argument));
  const DriveTableResult result = DriveTable::FromArguments(arguments);

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    SCOPED_TRACE(std::string("drive ") + letter);
    const DriveSlot& slot = result.table.Slot(letter);
    const auto expected = row.drives.find(letter);
    if (expected == row.drives.end()) {
      EXPECT_EQ(slot.kind, DriveKind::kEmpty) << slot.path;
      continue;
    }
    const ExpectedDrive& drive = expected->second;
    EXPECT_EQ(slot.kind, drive.kind);
    EXPECT_EQ(slot.path, drive.file == "/" ? "/" : Images().Path(drive.file));
    if (drive.kind == DriveKind::kRawVolume) {
      EXPECT_EQ(slot.offset, drive.offset);
      EXPECT_EQ(slot.length, drive.length);
      EXPECT_EQ(slot.removable, drive.removable);
      EXPECT_EQ(slot.partition, drive.partition);
      EXPECT_FALSE(slot.isBlockDevice);
    }
  }
  ASSERT_EQ(result.errors.size(), row.errorsMention.size()) << testing::PrintToString(result.errors);
  for (size_t i = 0; i < row.errorsMention.size(); ++i) {
    EXPECT_NE(result.errors[i].find(row.errorsMention[i]), std::string::npos) << result.errors[i];
  }
}

const ExpectedDrive kRoot = Host("/");

INSTANTIATE_TEST_SUITE_P(
    Arguments, DriveTableTest,
    testing::Values(
        TableCase{"FloppyFixedAndDirectory",
                  {"floppy.img", "fat16.img", "dest"},
                  {{'A', Raw("floppy.img", kFloppyBytes, true)},
                   {'C', Raw("fat16.img", kFat16Bytes, false)},
                   {'D', Host("dest")},
                   {'Z', kRoot}},
                  {}},
        TableCase{"FloppiesFromAFixedFromC",
                  {"fat16.img", "floppy.img", "fat32.img", "own-entry.img"},
                  {{'A', Raw("floppy.img", kFloppyBytes, true)},
                   {'B', Raw("own-entry.img", kFloppyBytes, true)},
                   {'C', Raw("fat16.img", kFat16Bytes, false)},
                   {'D', Raw("fat32.img", kFat32Bytes, false)},
                   {'Z', kRoot}},
                  {}},
        TableCase{"PartitionsOfAnMbrDisk",
                  {"disk.img"},
                  {{'A', Part(5)}, {'C', Part(1)}, {'D', Part(2)}, {'Z', kRoot}},
                  {}},
        TableCase{"LetteredDiskTakesTheFollowingLetters",
                  {"E=disk.img", "fat16.img"},
                  {{'C', Raw("fat16.img", kFat16Bytes, false)},
                   {'E', Part(1)}, {'F', Part(2)}, {'G', Part(5)}, {'Z', kRoot}},
                  {}},
        TableCase{"GptBasicDataFatPartition",
                  {"gpt.img"},
                  {{'C', {DriveKind::kRawVolume, "gpt.img", kGptFatFirstSector * kSectorBytes,
                          kGptFatSectors * kSectorBytes, false, 2}},
                   {'Z', kRoot}},
                  {}},
        TableCase{"LowercaseLetterKeepsFloppyRemovable",
                  {"c=floppy.img"},
                  {{'C', Raw("floppy.img", kFloppyBytes, true)}, {'Z', kRoot}},
                  {}},
        TableCase{"AskedLettersAreServedFirst",
                  {"fat16.img", "C=fat32.img"},
                  {{'C', Raw("fat32.img", kFat32Bytes, false)},
                   {'D', Raw("fat16.img", kFat16Bytes, false)},
                   {'Z', kRoot}},
                  {}},
        TableCase{"LetterAlreadyTaken",
                  {"D=fat16.img", "d=floppy.img"},
                  {{'D', Raw("fat16.img", kFat16Bytes, false)}, {'Z', kRoot}},
                  {"already taken"}},
        TableCase{"ArgumentTakesZ",
                  {"Z=dest", "zeros.img"},
                  {{'A', Raw("zeros.img", 1 << 20, true)}, {'Z', Host("dest")}},
                  {}},
        TableCase{"UnusableArguments",
                  {"missing.img", "1=floppy.img", "linux-only.img", "C="},
                  {{'Z', kRoot}},
                  {"No such file", "not a drive letter", "no FAT volume", "no path"}}),
    [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST(DriveTableLettersTest, AutomaticLettersStopBeforeZ) {
  const std::vector<std::string> arguments(24, Images().Path("fat16.img"));
  const DriveTableResult result = DriveTable::FromArguments(arguments);
  for (char letter = 'C'; letter <= 'Y'; ++letter) {
    EXPECT_EQ(result.table.Slot(letter).kind, DriveKind::kRawVolume) << letter;
  }
  EXPECT_EQ(result.table.Slot('Z').path, "/");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("no free drive letter"), std::string::npos);
}

// A GPT disk of 30 FAT partitions: the first 25 take every letter but Z:, C: to Y: and
// then A: and B:; the five left over are named, and the disk stays usable.
TEST(DriveTableLettersTest, PartitionsBeyondTheLettersAreLeftOutNotTheDisk) {
  TempDir dir;
  const std::filesystem::path disk = dir / "thirty.img";
  constexpr uint64_t kPartitionSectors = 6144;  // 3 MiB: more than a floppy, lettered from C:
  constexpr uint64_t kFirst = 2048;
  std::vector<GptEntry> entries;
  for (uint64_t i = 0; i < 30; ++i) {
    const uint64_t first = kFirst + i * kPartitionSectors;
    entries.push_back({kBasicDataGuid, first, first + kPartitionSectors - 1});
  }
  const uint64_t diskSectors = kFirst + 30 * kPartitionSectors + 64;
  std::vector<uint8_t> head;
  PutGpt(head, 512, diskSectors, entries);
  WriteFileBytes(disk, head);
  std::filesystem::resize_file(disk, diskSectors * kSectorBytes);  // sparse
  for (const GptEntry& entry : entries) WriteFileAt(disk, entry.firstLba * kSectorBytes, CraftedFatBootSector(512, 1, 0));

  const DriveTableResult result = DriveTable::FromArguments({disk.string()});
  EXPECT_EQ(result.errors, std::vector<std::string>{});
  const std::string order = "CDEFGHIJKLMNOPQRSTUVWXYAB";
  for (size_t i = 0; i < order.size(); ++i) {
    const DriveSlot& slot = result.table.Slot(order[i]);
    EXPECT_EQ(slot.kind, DriveKind::kRawVolume) << order[i];
    EXPECT_EQ(slot.partition, static_cast<int>(i + 1)) << order[i];
  }
  EXPECT_EQ(result.table.Slot('Z').path, "/");
  ASSERT_EQ(result.unlettered.size(), 5u);
  EXPECT_NE(result.unlettered[0].find("(partition 26)"), std::string::npos) << result.unlettered[0];
  EXPECT_NE(result.unlettered[4].find("(partition 30)"), std::string::npos) << result.unlettered[4];
}

// What the kernel's mount table says the file system under path is, in the names the
// drive queries use.
std::string MountedFileSystem(const std::filesystem::path& path) {
  const std::string target = std::filesystem::canonical(path).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  std::string best;
  std::string type = "unknown";
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, fileSystem;
    fields >> device >> mountPoint >> fileSystem;
    const bool inside = target == mountPoint || mountPoint == "/" ||
                        target.rfind(mountPoint + "/", 0) == 0;
    if (inside && mountPoint.size() >= best.size()) {
      best = mountPoint;
      type = fileSystem;
    }
  }
  if (type == "ext2" || type == "ext3") return "ext4";
  for (const char* known : {"ext4", "tmpfs", "overlay", "xfs", "btrfs", "vfat", "exfat", "f2fs",
                            "nfs", "cifs", "zfs", "ramfs", "squashfs", "9p"}) {
    if (type == known) return type;
  }
  return "unknown";
}

class DriveInfoTest : public testing::Test {
 protected:
  void SetUp() override {
    DriveTable table;
    table.SetSlot('A', Slot("floppy.img", 0, kFloppyBytes, true));
    table.SetSlot('C', Slot("fat16.img", 0, kFat16Bytes, false));
    table.SetSlot('D', Slot("fat32.img", 0, kFat32Bytes, false));
    table.SetSlot('E', Slot("zeros.img", 0, 1 << 20, true));
    table.SetSlot('G', Slot("disk.img", PartitionOffset(2), PartitionLength(2), false));
    table.SetSlot('H', Slot("gone.img", 0, kFat16Bytes, false));
    DriveSlot dest;
    dest.kind = DriveKind::kHostDirectory;
    dest.path = Images().Path("dest");
    table.SetSlot('F', dest);
    InstallDriveTable(table);
  }
  void TearDown() override { InstallDriveTable(DriveTable()); }

  static DriveSlot Slot(const std::string& file, uint64_t offset, uint64_t length, bool removable) {
    DriveSlot slot;
    slot.kind = DriveKind::kRawVolume;
    slot.path = Images().Path(file);
    slot.offset = offset;
    slot.length = length;
    slot.removable = removable;
    return slot;
  }
};

TEST_F(DriveInfoTest, LogicalDrivesAreTheTableMask) {
  EXPECT_EQ(GetLogicalDrives(), (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) |
                                    (1u << 6) | (1u << 7));
}

TEST_F(DriveInfoTest, DriveTypes) {
  const struct {
    const char* root;
    unsigned type;
  } rows[] = {
      {"A:\\", DRIVE_REMOVABLE}, {"a:\\", DRIVE_REMOVABLE}, {"C:\\", DRIVE_FIXED},
      {"C:", DRIVE_FIXED},       {"F:\\", DRIVE_REMOTE},    {"B:\\", DRIVE_NO_ROOT_DIR},
      {"Z:\\", DRIVE_NO_ROOT_DIR}, {"C:\\dir", DRIVE_NO_ROOT_DIR}, {"1:\\", DRIVE_NO_ROOT_DIR},
      {"", DRIVE_NO_ROOT_DIR},   {nullptr, DRIVE_NO_ROOT_DIR},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(GetDriveTypeA(row.root), row.type) << (row.root ? row.root : "(null)");
  }
}

TEST_F(DriveInfoTest, FileSystemNames) {
  const struct {
    const char* root;
    bool found;
    std::string name;
  } rows[] = {
      {"A:\\", true, "FAT"},   {"C:\\", true, "FAT"},  {"D:\\", true, "FAT32"},
      {"G:\\", true, "FAT"},   {"E:\\", false, ""},    {"H:\\", false, ""},
      {"B:\\", false, ""},     {"F:\\", true, MountedFileSystem(Images().Path("dest"))},
  };
  for (const auto& row : rows) {
    char name[32];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(GetVolumeInformationA(row.root, name, sizeof name), row.found) << row.root;
    EXPECT_EQ(std::string(name), row.name) << row.root;
  }
}

TEST_F(DriveInfoTest, NameIsCutToTheBuffer) {
  const struct {
    uint32_t size;
    std::string name;
  } rows[] = {{4, "FAT"}, {6, "FAT32"}, {1, ""}};
  for (const auto& row : rows) {
    char name[8];
    std::memset(name, 'x', sizeof name);
    EXPECT_TRUE(GetVolumeInformationA("D:\\", name, row.size));
    EXPECT_EQ(std::string(name), row.name);
    for (size_t i = row.size; i < sizeof name; ++i) EXPECT_EQ(name[i], 'x') << "byte " << i;
  }
}

}  // namespace
