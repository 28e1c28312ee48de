// salvexa-vantro-cli drives, and what scan says about volumes that are not FAT or disks
// with several: real partitioned disks (sfdisk, mkfs.fat, mkfs.ext4), an ext4 image and
// a file of random bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Builds disk and file system images with the system's own tools, then checks what the drives and
// scan commands say about them. One fixture makes the same three-partition disk under an MBR and a
// GPT table, so both must give the same letters, offsets and file systems. The remaining tests
// cover sources with no FAT volume: a bare ext4 image, random bytes, a disk holding just a Linux
// partition, and a path that does not exist. Exit status 1 stands for a source that cannot be
// scanned, 2 for a wrong command line.
constexpr uint64_t kSector = 512;

struct DiskCase {
  const char* name;
  const char* label;        // sfdisk's "label:"
  const char* fatType;      // partition type of the FAT partitions
  const char* linuxType;
  const char* scheme;       // as drives shows it
};

// Lets googletest name the table in a failure message instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const DiskCase& c) { return out << c.name; }

class CliDrives : public testing::TestWithParam<DiskCase> {
 protected:
  // An 80 MiB disk: FAT16 at sector 2048, ext4 behind it, FAT32 on the rest.
  testing::AssertionResult MakeDisk(const DiskCase& c) {
    disk_ = (work_ / "disk.img").string();
    const fs::path script = work_ / "table.sfdisk";
    // Start and size count 512-byte sectors, and each partition begins where the one before ends:
    // 2048 + 32768 = 34816, and 34816 + 40960 = 75776. The last ends at 161792 of the disk's
    // 163840 sectors, which leaves room for GPT's backup table at the end.
    std::ofstream(script) << "label: " << c.label << "\n"
                          << "start=2048, size=32768, type=" << c.fatType << "\n"
                          << "start=34816, size=40960, type=" << c.linuxType << "\n"
                          << "start=75776, size=86016, type=" << c.fatType << "\n";
    // Each step returns its own failure at once, so the test reports the tool that failed and
    // later tools never run on a half-made disk.
    if (auto made = ToolSucceeds({"truncate", "-s", "80M", disk_}); !made) return made;
    // sfdisk reads the table from standard input, hence the shell. The paths go in as $0 and $1,
    // so they need no quoting inside the script.
    if (auto table = ToolSucceeds({"sh", "-c", "sfdisk -q \"$0\" < \"$1\"", disk_, script.string()}); !table) {
      return table;
    }
    // mkfs.fat takes the offset in sectors but the size in KiB: 16384 KiB is the partition's 32768
    // sectors. The fixed volume id lets the test compare the listing text exactly.
    if (auto fat16 = ToolSucceeds({"mkfs.fat", "-F", "16", "-n", "FIRST", "-i", "5A1E0001", "--offset", "2048",
                                   disk_, "16384"});
        !fat16) {
      return fat16;
    }
    // mkfs.ext4 wants its offset in bytes, unlike mkfs.fat: 34816 * 512 = 17825792.
    if (auto ext4 = ToolSucceeds({"mkfs.ext4", "-q", "-F", "-E", "offset=" + std::to_string(34816 * kSector), disk_,
                                  "20M"});
        !ext4) {
      return ext4;
    }
    return ToolSucceeds({"mkfs.fat", "-F", "32", "-s", "1", "-n", "THIRD", "-i", "5A1E0003", "--offset", "75776",
                         disk_, "43008"});
  }

  TempDir work_;
  std::string disk_;
};

TEST_P(CliDrives, ListsEveryPartitionWithItsLetterAndFileSystem) {
  const DiskCase& c = GetParam();
  ASSERT_TRUE(MakeDisk(c));
  const ToolResult run = Cli({"drives", disk_});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string scheme = c.scheme;
  // Letters go to the FAT partitions alone: the ext4 one shows "-" and uses none up, so partition
  // 3 is D, not E.
  for (const std::string& row : {
           "C:     " + scheme + " 1, type ",
           "-      " + scheme + " 2, type ",
           "D:     " + scheme + " 3, type ",
       }) {
    EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
  }
  // Offset and size are in bytes: 2048 * 512 = 1048576 and 16384 * 1024 = 16777216.
  EXPECT_NE(run.out.find(" 1048576        16777216  FAT16, label \"FIRST\", volume id 5A1E-0001\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" 17825792        20971520  ext4, uuid "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 38797312        44040192  FAT32, label \"THIRD\", volume id 5A1E-0003\n"),
            std::string::npos)
      << run.out;

  // A scan of the disk names the other drive and how to choose it; --drive does.
  const ToolResult scan = Cli({"scan", disk_});
  EXPECT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NE(scan.out.find("Drive C: (FAT16)"), std::string::npos) << scan.out;
  // The hint about the other drive goes to standard error, apart from the listing on standard
  // output.
  EXPECT_NE(scan.err.find("D: (" + disk_ + ", partition 3)"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("--drive"), std::string::npos) << scan.err;
  // A lower-case letter must choose the drive as well.
  const ToolResult second = Cli({"scan", "--drive", "d", disk_});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("Drive D: (FAT32)"), std::string::npos) << second.out;
  const ToolResult none = Cli({"scan", "--drive", "E", disk_});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("E: holds no image or device"), std::string::npos) << none.err;
}

// Both FAT partitions get the same type although one is FAT16 and the other FAT32, so the listing
// cannot tell them apart by partition type.
INSTANTIATE_TEST_SUITE_P(
    Tables, CliDrives,
    testing::Values(DiskCase{"Mbr", "dos", "6", "83", "MBR"},
                    DiskCase{"Gpt", "gpt", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
                             "0FC63DAF-8483-4772-8E79-3D69D8477DE4", "GPT"}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

TEST(CliNotFat, Ext4ImageAndRandomBytesAreIdentified) {
  TempDir work;
  const std::string ext4 = (work / "ext4.img").string();
  ASSERT_TRUE(ToolSucceeds({"truncate", "-s", "20M", ext4}));
  ASSERT_TRUE(ToolSucceeds({"mkfs.ext4", "-q", "-F", ext4}));
  const std::string random = (work / "random.img").string();
  WriteFileBytes(random, SeededContent(4 << 20, 77));

  const ToolResult scan = Cli({"scan", ext4});
  EXPECT_EQ(scan.exitCode, 1);
  EXPECT_EQ(scan.err, "C: holds an ext4 file system; only FAT12, FAT16, FAT32 and exFAT volumes can be scanned.\n");
  const ToolResult recover = Cli({"recover", "--all", "--to", (work / "out").string(), ext4});
  EXPECT_EQ(recover.exitCode, 1);
  EXPECT_FALSE(fs::exists(work / "out"));

  const ToolResult drives = Cli({"drives", ext4, random});
  EXPECT_EQ(drives.exitCode, 0) << drives.err;
  EXPECT_NE(drives.out.find("C:     whole                        0        20971520  ext4, uuid "), std::string::npos)
      << drives.out;
  EXPECT_NE(drives.out.find("D:     whole                        0         4194304  unknown data\n"),
            std::string::npos)
      << drives.out;
  // Random bytes are no file system libblkid knows: the FAT open judges them, and fails.
  const ToolResult randomScan = Cli({"scan", random});
  EXPECT_EQ(randomScan.exitCode, 1);
  EXPECT_NE(randomScan.err.find("The program cannot work with this"), std::string::npos) << randomScan.err;
}

TEST(CliNotFat, DiskWithoutAFatPartitionCannotBeScannedAndSaysWhatItHolds) {
  TempDir work;
  const std::string disk = (work / "linux.img").string();
  const fs::path script = work / "table.sfdisk";
  // With no size given the partition runs to the end of the disk: 24 MiB less the first 1 MiB
  // leaves 23 MiB, enough for the 20 MiB file system.
  std::ofstream(script) << "label: dos\nstart=2048, type=83\n";
  ASSERT_TRUE(ToolSucceeds({"truncate", "-s", "24M", disk}));
  ASSERT_TRUE(ToolSucceeds({"sh", "-c", "sfdisk -q \"$0\" < \"$1\"", disk, script.string()}));
  ASSERT_TRUE(ToolSucceeds({"mkfs.ext4", "-q", "-F", "-E", "offset=" + std::to_string(2048 * kSector), disk, "20M"}));
  const ToolResult scan = Cli({"scan", disk});
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_NE(scan.err.find("no FAT volume in its partition table"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("  partition 1: ext4\n"), std::string::npos) << scan.err;

  // A missing image is a usage error, in every command.
  for (const char* command : {"scan", "drives"}) {
    const ToolResult missing = Cli({command, (work / "missing.img").string()});
    EXPECT_EQ(missing.exitCode, 2) << command;
    EXPECT_NE(missing.err.find("missing.img"), std::string::npos) << missing.err;
  }
}

}  // namespace
