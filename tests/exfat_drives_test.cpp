// Where a user meets exFAT before a scan: `drives` lists an exFAT volume, bare or in an MBR
// partition of type 07h, as a drive with its letter; the platform's volume information
// names it "exFAT"; `scan --drive` of that letter lists its deleted files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/ExFatImageBuilder.h"
#include "platform/DriveInfo.h"
#include "platform/DriveTable.h"
#include "platform/InstalledDriveTable.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPartitionStart = 2048;  // sectors of 512 bytes

// A disk of one MBR partition of type 07h holding a built exFAT volume with "gone.txt"
// deleted in its root.
std::string MakeDisk(const TempDir& dir) {
  ExFatImageBuilder volume;
  const auto gone = volume.AddFile(volume.Root(), "gone.txt", std::string(700, 'g'));
  EXPECT_TRUE(gone && volume.Delete(volume.Root(), gone->entryIndex));
  const std::vector<uint8_t> bytes = volume.Build();
  const std::string disk = (dir / "disk.img").string();
  const uint64_t sectors = bytes.size() / 512;
  const fs::path script = dir / "table.sfdisk";
  std::ofstream(script) << "label: dos\nstart=" << kPartitionStart << ", size=" << sectors << ", type=7\n";
  EXPECT_TRUE(ToolSucceeds({"truncate", "-s", std::to_string((kPartitionStart + sectors + 64) * 512), disk}));
  EXPECT_TRUE(ToolSucceeds({"sh", "-c", "sfdisk -q \"$0\" < \"$1\"", disk, script.string()}));
  std::fstream out(disk, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(kPartitionStart * 512));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return disk;
}

TEST(ExFatDrives, APartitionOfType07HoldingExFatIsAScannableDrive) {
  TempDir dir;
  const std::string disk = MakeDisk(dir);
  const ToolResult drives = Cli({"drives", disk});
  EXPECT_EQ(drives.exitCode, 0) << drives.err;
  // A volume of floppy size takes a floppy's letter.
  const size_t row = drives.out.find("A:     MBR 1, type 0x07");
  ASSERT_NE(row, std::string::npos) << drives.out;
  EXPECT_NE(drives.out.find("exFAT, volume id 5A1E-0001", row), std::string::npos) << drives.out;

  const ToolResult scan = Cli({"scan", "--drive", "A", disk});
  EXPECT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NE(scan.out.find("Drive A: (exFAT)"), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("gone.txt"), std::string::npos) << scan.out;
}

TEST(ExFatDrives, TheVolumeInformationNamesExFatAlsoWithOnlyTheBackupBootSectorLeft) {
  TempDir dir;
  ExFatImageBuilder volume;
  const std::string intact = (dir / "intact.img").string();
  ASSERT_TRUE(volume.WriteTo(intact));
  const uint8_t noise[] = {'N', 'O', 'T'};
  ASSERT_TRUE(volume.PokeBoot(3, noise));
  const std::string damaged = (dir / "damaged.img").string();
  ASSERT_TRUE(volume.WriteTo(damaged));

  DriveTableResult table = DriveTable::FromArguments({"C=" + intact, "E=" + damaged});
  ASSERT_TRUE(table.errors.empty()) << table.errors.front();
  InstallDriveTable(table.table);
  char name[16] = {};
  ASSERT_TRUE(GetVolumeInformationA("C:\\", name, sizeof name));
  EXPECT_STREQ(name, "exFAT");
  ASSERT_TRUE(GetVolumeInformationA("E:\\", name, sizeof name));
  EXPECT_STREQ(name, "exFAT");
  InstallDriveTable(DriveTable());
}

TEST(ExFatDrives, AVolumeMadeByMkfsExFatIsListedWhole) {
  if (RunTool({"sh", "-c", "command -v mkfs.exfat || test -x /usr/sbin/mkfs.exfat"}).exitCode != 0) {
    GTEST_SKIP() << "mkfs.exfat (exfatprogs) is not installed";
  }
  TempDir dir;
  const std::string image = (dir / "card.img").string();
  ASSERT_TRUE(ToolSucceeds({"truncate", "-s", "16M", image}));
  ASSERT_TRUE(ToolSucceeds({"mkfs.exfat", "-L", "CARD", image}));
  const ToolResult drives = Cli({"drives", image});
  EXPECT_EQ(drives.exitCode, 0) << drives.err;
  EXPECT_NE(drives.out.find("C:     whole"), std::string::npos) << drives.out;
  EXPECT_NE(drives.out.find("exFAT, label \"CARD\""), std::string::npos) << drives.out;
}

}  // namespace
