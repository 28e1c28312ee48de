// The machine's block devices as drives: found from sysfs, lettered after the arguments,
// described for people, and refused while a file system on them is mounted. Real loop
// devices with sfdisk-made tables and mkfs.fat volumes; FAT mounts by fusefat.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "document/DestinationCheck.h"
#include "platform/BlockDevices.h"
#include "platform/DriveDescription.h"
#include "platform/InstalledDriveTable.h"
#include "platform/MachineDrives.h"
#include "platform/MountTable.h"
#include "tests/support/CliRun.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/LoopDevice.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSector = 512;
constexpr uint64_t kFatStart = 2048 * kSector;
constexpr uint64_t kFatLength = 20480 * kSector;
constexpr uint64_t kLinuxStart = 22528 * kSector;
constexpr const char* kLabel = "MACHINEFAT";
constexpr const char* kDriveBusy = "Cannot access drive. Close other applications before you continue.";

struct DiskCase {
  const char* name;
  const char* sfdiskScript;
};

// A 16 MiB disk: partition 1 a FAT16 volume of 10 MiB at 1 MiB, partition 2 Linux data.
testing::AssertionResult MakeDisk(const std::string& image, const std::string& script) {
  std::error_code error;
  fs::remove(image, error);
  { std::ofstream(image).close(); }
  fs::resize_file(image, 16u << 20, error);
  if (error) return testing::AssertionFailure() << "could not size " << image;
  const std::string scriptFile = image + ".sfdisk";
  { std::ofstream(scriptFile) << script; }
  const auto table = ToolSucceeds({"sh", "-c", "sfdisk --quiet '" + image + "' < '" + scriptFile + "'"});
  fs::remove(scriptFile, error);
  if (!table) return table;
  return ToolSucceeds({"mkfs.fat", "-F", "16", "-i", "5A1E0002", "-n", kLabel, "--offset", "2048", image, "10240"});
}

const DriveSlot* SlotAt(const DriveTable& table, const std::string& path, uint64_t offset, char* letter) {
  for (char l = 'A'; l <= 'Z'; ++l) {
    const DriveSlot& slot = table.Slot(l);
    if (slot.kind == DriveKind::kRawVolume && slot.path == path && slot.offset == offset) {
      if (letter != nullptr) *letter = l;
      return &slot;
    }
  }
  return nullptr;
}

// The machine's disks as names, sizes and files: other tests attach and detach loop
// devices meanwhile, and the letters follow the disks there are.
std::string DiskSnapshot() {
  std::string snapshot;
  for (const BlockDevice& disk : ListMachineDisks()) {
    snapshot += disk.name + " " + std::to_string(disk.size) + " " + disk.backingFile + "\n";
  }
  return snapshot;
}

constexpr int kSteadyTries = 10;

// Runs the CLI with the letter the table gives the volume at path and offset while no disk
// came or went, so that the table the test made and the CLI's are of the same machine.
ToolResult CliOnSteadyDisks(const std::string& path, uint64_t offset,
                            const std::function<std::vector<std::string>(char)>& arguments, char& letter) {
  ToolResult result;
  for (int attempt = 0; attempt < kSteadyTries; ++attempt) {
    const std::string before = DiskSnapshot();
    const DriveTableResult table = DriveTableWithMachineDisks({}, ListMachineDisks());
    letter = 0;
    for (char l = 'A'; l <= 'Z'; ++l) {
      if (table.table.Slot(l).path == path && table.table.Slot(l).offset == offset) letter = l;
    }
    result = Cli(arguments(letter));
    if (DiskSnapshot() == before) break;
  }
  return result;
}

class MachineDisk : public testing::TestWithParam<DiskCase> {
 protected:
  void SetUp() override {
    image_ = (dir_ / "disk.img").string();
    ASSERT_TRUE(MakeDisk(image_, GetParam().sfdiskScript));
    if (const auto attached = loop_.Attach(image_); !attached) GTEST_SKIP() << attached.message();
  }
  void TearDown() override { InstallDriveTable(DriveTable()); }

  TempDir dir_;
  std::string image_;
  LoopDevice loop_;
};

TEST_P(MachineDisk, IsFoundWithItsPartitionsAndItsFatVolumeLettered) {
  const std::vector<BlockDevice> disks = ListMachineDisks();
  const auto disk = std::find_if(disks.begin(), disks.end(), [&](const BlockDevice& d) { return d.path == loop_.path(); });
  ASSERT_NE(disk, disks.end()) << loop_.path();
  EXPECT_EQ(disk->backingFile, fs::canonical(image_).string());
  EXPECT_EQ(disk->size, 16u << 20);
  ASSERT_EQ(disk->partitions.size(), 2u);
  EXPECT_EQ(disk->partitions[0].start, kFatStart);
  EXPECT_EQ(disk->partitions[0].path, loop_.PartitionPath(1));
  EXPECT_EQ(disk->partitions[1].start, kLinuxStart);

  const DriveTableResult result = DriveTableWithMachineDisks({}, disks);
  char letter = 0;
  const DriveSlot* slot = SlotAt(result.table, loop_.path(), kFatStart, &letter);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->fromMachine);
  EXPECT_EQ(slot->partition, 1);
  EXPECT_EQ(slot->length, kFatLength);
  EXPECT_GE(letter, 'C');  // not floppy size
  EXPECT_EQ(SlotAt(result.table, loop_.path(), kLinuxStart, nullptr), nullptr);

  const std::string description = DescribeDrive(*slot);
  for (const std::string& part : {std::string("disk.img"), ReadableSize(kFatLength), std::string("\"") + kLabel + "\"",
                                  loop_.PartitionPath(1)}) {
    EXPECT_NE(description.find(part), std::string::npos) << description << " lacks " << part;
  }
  EXPECT_EQ(description.find("mounted"), std::string::npos) << description;

  // The CLI's listing gives the partition the same letter, with what it holds.
  const ToolResult listing =
      CliOnSteadyDisks(loop_.path(), kFatStart, [](char) { return std::vector<std::string>{"drives"}; }, letter);
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  std::istringstream lines(listing.out);
  std::string line;
  bool listed = false;
  while (std::getline(lines, line)) {
    if (line.find(loop_.PartitionPath(1) + " ") == std::string::npos) continue;
    listed = true;
    EXPECT_NE(line.find("FAT16"), std::string::npos) << line;
    EXPECT_NE(line.find(kLabel), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(1, letter) + ":"), std::string::npos) << line;
  }
  EXPECT_TRUE(listed) << listing.out;
}

TEST_P(MachineDisk, ArgumentsKeepTheirTableAndAreNotListedTwice) {
  const DriveTableResult arguments = DriveTable::FromArguments({image_});
  EXPECT_EQ(SlotAt(arguments.table, loop_.path(), kFatStart, nullptr), nullptr);
  const DriveTableResult both = DriveTableWithMachineDisks({"K=" + loop_.path()}, ListMachineDisks());
  char letter = 0;
  const DriveSlot* slot = SlotAt(both.table, loop_.path(), kFatStart, &letter);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(letter, 'K');
  EXPECT_FALSE(slot->fromMachine);
  int count = 0;
  for (char l = 'A'; l <= 'Z'; ++l) count += both.table.Slot(l).path == loop_.path() ? 1 : 0;
  EXPECT_EQ(count, 1);
}

TEST_P(MachineDisk, MountedPartitionIsRefusedWithItsMountPointAndUnmountCommand) {
  const std::string partition = loop_.PartitionPath(1);
  ASSERT_FALSE(partition.empty());
  {
    FuseFatMount mount;
    if (const auto mounted = mount.Mount(partition, (dir_ / "stick").string()); !mounted) {
      GTEST_SKIP() << mounted.message();
    }
    // fusefat itself writes when it mounts; from here on nothing may change the disk.
    const uint64_t before = FileHash(image_);
    const std::string mountPoint = fs::canonical(mount.mountPoint()).string();
    for (const std::string& source : {loop_.path(), image_}) {
      const auto backed = MountsBackedBy(source, kFatStart, kFatLength);
      ASSERT_EQ(backed.size(), 1u) << source;
      EXPECT_EQ(backed[0].mountPoint, mountPoint);
    }
    EXPECT_TRUE(MountsBackedBy(loop_.path(), kLinuxStart, kSector).empty());

    const DriveTableResult result = DriveTableWithMachineDisks({}, ListMachineDisks());
    char letter = 0;
    const DriveSlot* slot = SlotAt(result.table, loop_.path(), kFatStart, &letter);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(DescribeDrive(*slot).find("mounted at " + mountPoint), std::string::npos);

    const ToolResult scan = CliOnSteadyDisks(
        loop_.path(), kFatStart,
        [](char l) { return std::vector<std::string>{"scan", "--drive", std::string(1, l)}; }, letter);
    EXPECT_EQ(scan.exitCode, 1);
    EXPECT_NE(scan.err.find(kDriveBusy), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("mounted at " + mountPoint), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("fusermount -u " + mountPoint), std::string::npos) << scan.err;
    const ToolResult listing = Cli({"drives"});
    EXPECT_NE(listing.out.find(mountPoint), std::string::npos) << listing.out;
    EXPECT_EQ(FileHash(image_), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MachineDisk,
    testing::Values(DiskCase{"Mbr", "label: dos\nstart=2048, size=20480, type=e\nstart=22528, size=8192, type=83\n"},
                    DiskCase{"Gpt",
                             "label: gpt\nstart=2048, size=20480, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                             "start=22528, size=8192, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n"}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

TEST(MachineFloppy, FloppySizeDeviceIsRemovableAndLetteredFromA) {
  TempDir dir;
  const std::string image = (dir / "floppy.img").string();
  ASSERT_TRUE(RealImage(image).Format(FatType::kFat12, 1474560));
  LoopDevice loop;
  if (const auto attached = loop.Attach(image); !attached) GTEST_SKIP() << attached.message();
  const DriveTableResult result = DriveTableWithMachineDisks({}, ListMachineDisks());
  char letter = 0;
  const DriveSlot* slot = SlotAt(result.table, loop.path(), 0, &letter);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->removable);
  // From A:, unless other floppy-size devices of the machine came first.
  if (letter >= 'C') {
    EXPECT_EQ(result.table.Slot('A').kind, DriveKind::kRawVolume);
    EXPECT_EQ(result.table.Slot('B').kind, DriveKind::kRawVolume);
  }
}

TEST(MachineImageMount, DestinationOnTheImagesOwnMountIsRefusedAndNothingIsWritten) {
  TempDir dir;
  const std::string image = (dir / "w.img").string();
  const RealImage volume(image);
  ASSERT_TRUE(volume.Format(FatType::kFat12, 2u << 20));
  const fs::path content = dir / "a.txt";
  { std::ofstream(content) << "the file that was deleted\n"; }
  ASSERT_TRUE(volume.CopyIn(content.string(), "::/A.TXT"));
  ASSERT_TRUE(volume.Delete("::/A.TXT"));
  const uint64_t before = FileHash(image);
  {
    FuseFatMount mount;
    if (const auto mounted = mount.Mount(image, (dir / "m").string()); !mounted) GTEST_SKIP() << mounted.message();
    const std::string mountPoint = fs::canonical(mount.mountPoint()).string();
    ASSERT_EQ(MountsBackedBy(image, 0, 0).size(), 1u);

    // The CLI: the volume is in use, so neither a scan nor a recovery into it runs.
    const ToolResult recover = Cli({"recover", "--to", mountPoint + "/rec", "--all", image});
    EXPECT_EQ(recover.exitCode, 1) << recover.out << recover.err;
    EXPECT_NE(recover.err.find(kDriveBusy), std::string::npos) << recover.err;
    EXPECT_FALSE(fs::exists(mountPoint + "/rec"));

    // The destination check: a path on the mount is the scanned drive.
    DriveTableResult table = DriveTable::FromArguments({"C=" + image});
    ASSERT_TRUE(table.errors.empty());
    InstallDriveTable(table.table);
    RecordingUser user;
    DocumentSetup setup;
    setup.user = &user;
    CDezUzerDoc document(setup);
    std::string onMount = "Z:" + mountPoint + "/rec";
    std::replace(onMount.begin(), onMount.end(), '/', '\\');
    EXPECT_FALSE(AcceptDestination(document, onMount));
    const std::vector<ShownMessage> expected = {
        {"You cannot save the files to the drive where they were located.", MessageIcon::kWarning}};
    EXPECT_EQ(user.messages, expected);
    EXPECT_FALSE(fs::exists(mountPoint + "/rec"));
    // Beside the mount, the same drive Z: is a destination as before.
    std::string beside = "Z:" + (dir / "saved").string();
    std::replace(beside.begin(), beside.end(), '/', '\\');
    EXPECT_TRUE(AcceptDestination(document, beside));
    InstallDriveTable(DriveTable());
  }
  EXPECT_EQ(FileHash(image), before);
}

TEST(MachineUnreadable, ADeviceTheUserMayNotReadIsRefusedWithTheWaysOn) {
  if (::geteuid() != 0 || !HasProgram("setpriv")) GTEST_SKIP() << "needs root to run the CLI as another user";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string image = (dir / "private.img").string();
  ASSERT_TRUE(RealImage(image).Format(FatType::kFat12, 1474560));
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  const ToolResult scan =
      RunTool({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", SV_CLI_PATH, "scan", image});
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_NE(scan.err.find("Permission denied"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("sudo"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("group disk"), std::string::npos) << scan.err;
  EXPECT_TRUE(scan.out.empty()) << scan.out;
}

// A sysfs tree of our own: what is left out and the order, without any real device.
TEST(MachineDiskList, LeavesOutEmptyRamAndOpticalDevicesAndOrdersRemovableFirstByNumber) {
  TempDir dir;
  const auto device = [&dir](const std::string& name, uint64_t sectors, bool removable) {
    const fs::path at = dir / "block" / name;
    fs::create_directories(at);
    std::ofstream(at / "size") << sectors << "\n";
    std::ofstream(at / "removable") << (removable ? 1 : 0) << "\n";
    std::ofstream(at / "dev") << "7:" << name.size() << "\n";
    return at;
  };
  device("sda", 1000, false);
  device("loop10", 2000, false);
  device("loop2", 2000, false);
  device("sdc", 4000, true);
  device("ram0", 100, false);
  device("sr0", 100, true);
  device("loop5", 0, false);
  const fs::path sda1 = device("sda", 1000, false) / "sda1";
  fs::create_directories(sda1);
  std::ofstream(sda1 / "partition") << "1\n";
  std::ofstream(sda1 / "start") << "2048\n";
  std::ofstream(sda1 / "size") << "500\n";
  fs::create_directories(dir / "dev");

  const std::vector<BlockDevice> disks = ListMachineDisks((dir / "block").string(), (dir / "dev").string());
  std::vector<std::string> names;
  for (const BlockDevice& disk : disks) names.push_back(disk.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sdc", "loop2", "loop10", "sda"}));
  ASSERT_EQ(disks.back().partitions.size(), 1u);
  EXPECT_EQ(disks.back().partitions[0].start, 2048 * kSector);
  EXPECT_EQ(disks.back().partitions[0].size, 500 * kSector);
  EXPECT_EQ(disks.back().path, "");  // no node in that /dev
}

TEST(MountTableRead, TakesNumbersTypesSourcesAndEscapedMountPoints) {
  TempDir dir;
  const fs::path file = dir / "mountinfo";
  std::ofstream(file) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         "50 22 0:44 / /media/ana/MY\\040STICK rw,nosuid - fuse.fusefat fusefat rw,user_id=0\n"
                         "51 22 7:0 / /mnt/tab\\011bed rw master:2 unbindable - vfat /dev/loop0 rw\n"
                         "garbage line\n";
  const std::vector<MountInfoEntry> mounts = ReadMountTable(file.string());
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].major, 8u);
  EXPECT_EQ(mounts[0].minor, 1u);
  EXPECT_EQ(mounts[0].source, "/dev/sda1");
  EXPECT_EQ(mounts[1].mountPoint, "/media/ana/MY STICK");
  EXPECT_EQ(mounts[1].fileSystem, "fuse.fusefat");
  EXPECT_EQ(mounts[1].minor, 44u);
  EXPECT_EQ(mounts[2].mountPoint, "/mnt/tab\tbed");
  EXPECT_EQ(mounts[2].fileSystem, "vfat");
  EXPECT_EQ(UnmountCommand(mounts[1]), "fusermount -u '/media/ana/MY STICK'");
  EXPECT_EQ(UnmountCommand(mounts[2]).rfind("umount '", 0), 0u);
}

}  // namespace
