#include "platform/Vwin32Device.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "format/LittleEndian.h"
#include "tests/support/DiskImages.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"
#include "platform/InstalledDriveTable.h"
#include "platform/SectorAccess.h"

namespace {

// 10 MiB are 20480 sectors of 512 bytes, so 20479 is the last readable sector of A. The 8 MiB
// volume has 2048 sectors of 4096 bytes, the last being 2047. The read tables below rely on both,
// so change them together.
constexpr uint64_t kFat16Bytes = 10 << 20;
constexpr uint64_t kFat4kBytes = 8 << 20;
constexpr uint64_t kFat32Bytes = 40 << 20;
constexpr uint64_t kShortBytes = 256;

// The volumes the device reads, built once; a test fails if any of them changed.
class SectorImages {
 public:
  // Hashes are taken last, once the images have their final content; a hash taken before the file
  // is copied in would make the fixture's check fail. short.img gets no hash, so that check does
  // not cover it.
  SectorImages() {
    const RealImage fat16(Path("fat16.img"));
    Require(fat16.Format(FatType::kFat16, kFat16Bytes));
    WriteFileBytes(Path("content.bin"), SeededContent(3 << 20, 16));
    Require(fat16.CopyIn(Path("content.bin"), "::/CONTENT.BIN"));
    Require(RealImage(Path("fat4k.img")).Format(FatType::kFat12, kFat4kBytes, {"-S", "4096"}));
    Require(RealImage(Path("fat32.img")).Format(FatType::kFat32, kFat32Bytes));
    MakePartitionedDisk(Path("disk.img"), dir_.path());
    WriteFileBytes(Path("short.img"), std::vector<uint8_t>(kShortBytes, 0xEB));
    for (const char* name : {"fat16.img", "fat4k.img", "fat32.img", "disk.img"}) {
      digests_[name] = FileHash(Path(name));
    }
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const std::map<std::string, uint64_t>& Digests() const { return digests_; }

 private:
  TempDir dir_;
  std::map<std::string, uint64_t> digests_;
};

// Formatting happens on the first call; later calls return the same volumes. Tests must therefore
// leave the files as they found them.
const SectorImages& Images() {
  // Destroyed when the test program ends, and its directory with it.
  static const SectorImages images;
  return images;
}

// Looks a partition up by its number, not by its position: the numbers are 1, 2 and 5. An unknown
// number throws, so a typing error in a table cannot quietly select another partition.
const DiskPartition& Partition(int number) {
  for (const DiskPartition& partition : kTestDiskFatPartitions) {
    if (partition.number == number) return partition;
  }
  throw std::logic_error("no such partition");
}

// Offset and length are bytes within the file, not sectors.
struct Volume {
  std::string file;
  uint64_t offset;
  uint64_t length;
};

// A: FAT16 image, B: partition 2 of the disk, C: 4096-byte sectors, D: partition 1,
// E: FAT32, F: a file that is gone, G: a host directory, H: shorter than a sector.
const std::map<char, Volume>& Volumes() {
  // Built on first use, inside a running test. A map at namespace scope could be initialised
  // before kTestDiskFatPartitions, a vector defined in another source file, and would then find it
  // empty.
  static const std::map<char, Volume> volumes = {
      {'A', {"fat16.img", 0, kFat16Bytes}},
      {'B', {"disk.img", Partition(2).firstSector * kSectorBytes, Partition(2).sectorCount * kSectorBytes}},
      {'C', {"fat4k.img", 0, kFat4kBytes}},
      {'D', {"disk.img", Partition(1).firstSector * kSectorBytes, Partition(1).sectorCount * kSectorBytes}},
      {'E', {"fat32.img", 0, kFat32Bytes}},
      {'F', {"gone.img", 0, kFat16Bytes}},
      {'H', {"short.img", 0, kShortBytes}},
  };
  return volumes;
}

// Letters without an entry here, such as Q, get no slot; the tests use them as empty drives.
// Building a table also creates the images if this is the first use of them.
DriveTable TestTable() {
  DriveTable table;
  for (const auto& [letter, volume] : Volumes()) {
    DriveSlot slot;
    slot.kind = DriveKind::kRawVolume;
    slot.path = Images().Path(volume.file);
    slot.offset = volume.offset;
    slot.length = volume.length;
    table.SetSlot(letter, slot);
  }
  // G is added by hand because it has no image file or byte range, and so no place in Volumes.
  DriveSlot host;
  host.kind = DriveKind::kHostDirectory;
  host.path = "/";
  table.SetSlot('G', host);
  return table;
}

// What the volume on a letter holds at a byte offset, read straight from its file.
std::vector<uint8_t> Expected(char letter, uint64_t offset, size_t size) {
  // The offset counts from the start of the volume. Sector 7 of B is 22528 * 512 + 7 * 512 = byte
  // 11537920 of disk.img. at() throws for letters missing from the map, which include G and
  // lower-case letters.
  const Volume& volume = Volumes().at(letter);
  return ReadFileRange(Images().Path(volume.file), volume.offset + offset, size);
}

class SectorDeviceTest : public testing::Test {
 protected:
  // A new device for each test keeps locks, counters and the state of a sequential run from
  // carrying over to the next.
  void SetUp() override { device_ = std::make_unique<Vwin32Device>(TestTable()); }
  void TearDown() override {
    // The device is destroyed before the files are hashed, so that whatever closing it does is
    // covered by the check too.
    device_.reset();
    for (const auto& [name, digest] : Images().Digests()) {
      EXPECT_EQ(FileHash(Images().Path(name)), digest) << name << " was changed";
    }
  }

  std::unique_ptr<Vwin32Device> device_;
};

TEST_F(SectorDeviceTest, SectorSizeComesFromTheBootSector) {
  // Size 0 marks letters that have no readable volume. H reports 512 although its file holds only
  // 256 bytes, so a nonzero size does not promise that sector 0 can be read.
  const std::map<char, uint32_t> rows = {{'A', 512}, {'B', 512}, {'C', 4096}, {'E', 512},
                                         {'H', 512}, {'F', 0},   {'G', 0},    {'Q', 0}};
  for (const auto& [letter, size] : rows) EXPECT_EQ(device_->SectorSize(letter), size) << letter;
}

TEST_F(SectorDeviceTest, ReadsAtTheVolumeOffset) {
  // A 20479, B 8191 and C 2047 are the last sectors of their volumes. The lower-case row expects
  // the device to accept either case; its letter is raised below only because Expected knows upper
  // case alone.
  const struct {
    char letter;
    uint32_t firstSector;
    uint32_t count;
  } rows[] = {
      {'A', 0, 1},     {'A', 20479, 1}, {'A', 300, 64},    {'B', 0, 1}, {'B', 8191, 1},
      {'D', 100, 3},   {'C', 1, 1},     {'C', 2047, 1},    {'c', 5, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(1, row.letter) + " sector " + std::to_string(row.firstSector));
    const uint32_t sectorSize = device_->SectorSize(row.letter);
    std::vector<uint8_t> buffer(size_t{row.count} * sectorSize);
    ASSERT_TRUE(device_->ReadSectors(row.letter, row.firstSector, row.count, buffer));
    const char upper = static_cast<char>(std::toupper(row.letter));
    EXPECT_EQ(buffer, Expected(upper, uint64_t{row.firstSector} * sectorSize, buffer.size()));
  }
}

TEST_F(SectorDeviceTest, RefusesReadsItCannotServe) {
  // Each row breaks one condition. Sector 8192 of B still lies inside disk.img, so only the
  // partition's length can stop that read. For sector 0xFFFFFFFF the sum of first sector and count
  // wraps to 0 in 32 bits, so a range check done in that width would let it through.
  const struct {
    const char* name;
    char letter;
    uint32_t firstSector;
    uint32_t count;
    size_t bufferSize;
  } rows[] = {
      {"first sector past the end", 'A', 20480, 1, 512},
      {"range runs past the end", 'A', 20479, 2, 1024},
      {"past the partition, inside the disk file", 'B', 8192, 1, 512},
      {"4096-byte sectors past the end", 'C', 2048, 1, 4096},
      {"largest sector number", 'A', 0xFFFFFFFFu, 1, 512},
      {"no sectors", 'A', 0, 0, 512},
      {"buffer one byte short", 'A', 0, 2, 1023},
      {"buffer holds 512 of 4096", 'C', 0, 1, 512},
      {"file is gone", 'F', 0, 1, 512},
      {"volume shorter than a sector", 'H', 0, 1, 512},
      {"host directory", 'G', 0, 1, 512},
      {"empty letter", 'Q', 0, 1, 512},
      {"not a letter", '1', 0, 1, 512},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The buffer handed over is the front of a larger block: nothing may change in it.
    std::vector<uint8_t> block(row.bufferSize + 8192, 0xCC);
    // The span ends at bufferSize, and the 8192 bytes behind it reveal a write past the end, even
    // one of a whole 4096-byte sector.
    EXPECT_FALSE(device_->ReadSectors(row.letter, row.firstSector, row.count,
                                      std::span(block).first(row.bufferSize)));
    EXPECT_EQ(block, std::vector<uint8_t>(block.size(), 0xCC));
  }
}

TEST_F(SectorDeviceTest, LockIsExclusiveUntilUnlocked) {
  Vwin32Device other(TestTable());
  EXPECT_EQ(device_->Lock('A'), 0);
  EXPECT_EQ(device_->Lock('A'), 0);  // held already
  EXPECT_EQ(other.Lock('A'), LOCK_ERROR_SHARING_VIOLATION);
  // A device that does not hold the lock cannot release it: the holder's own Unlock right after
  // this still succeeds, and only its second one fails.
  EXPECT_EQ(other.Unlock('A'), -1);
  EXPECT_EQ(device_->Unlock('A'), 0);
  EXPECT_EQ(device_->Unlock('A'), -1);
  EXPECT_EQ(other.Lock('A'), 0);
  EXPECT_EQ(device_->Lock('A'), LOCK_ERROR_SHARING_VIOLATION);

  // Two partitions of one disk file share the file's lock.
  EXPECT_EQ(device_->Lock('B'), 0);
  EXPECT_EQ(other.Lock('D'), LOCK_ERROR_SHARING_VIOLATION);

  EXPECT_EQ(device_->Lock('G'), LOCK_ERROR_INVALID_DRIVE);
  EXPECT_EQ(device_->Lock('F'), LOCK_ERROR_INVALID_DRIVE);
  EXPECT_EQ(device_->Lock('Q'), LOCK_ERROR_INVALID_DRIVE);
}

TEST_F(SectorDeviceTest, ClosingTheDeviceReleasesItsLocks) {
  EXPECT_EQ(device_->Lock('A'), 0);
  // No Unlock comes first, so the lock can only be released by the destructor.
  device_.reset();
  Vwin32Device other(TestTable());
  EXPECT_EQ(other.Lock('A'), 0);
}

// One-sector reads from start to end, as recovery reads a long file.
TEST_F(SectorDeviceTest, SequentialReadsAreServedInLargeReads) {
  const std::vector<uint8_t> whole = Expected('A', 0, kFat16Bytes);
  // Asking for the sector size before the counters are noted keeps any boot sector read it causes
  // out of the totals. The counters run for the life of the device, hence the differences.
  ASSERT_EQ(device_->SectorSize('A'), 512u);
  const uint64_t bytesBefore = device_->BytesRead();
  const uint64_t callsBefore = device_->ReadCalls();
  const uint32_t sectors = static_cast<uint32_t>(kFat16Bytes / 512);
  std::vector<uint8_t> sector(512);
  for (uint32_t s = 0; s < sectors; ++s) {
    ASSERT_TRUE(device_->ReadSectors('A', s, 1, sector)) << s;
    ASSERT_TRUE(std::equal(sector.begin(), sector.end(), whole.begin() + s * 512)) << "sector " << s;
  }
  // Every byte read once, none past the end, in far fewer calls than reads.
  EXPECT_EQ(device_->BytesRead() - bytesBefore, kFat16Bytes);
  // 20480 / 40 is 512, so the device must need fewer than 512 calls, which means more than 20480
  // bytes per call on average.
  EXPECT_LT(device_->ReadCalls() - callsBefore, sectors / 40);
}

// Reads of varying sizes straddle the window's edges; the partition's last byte is the last
// one read although the disk file goes on.
TEST_F(SectorDeviceTest, SequentialReadsOfMixedSizesStayInsideThePartition) {
  const uint64_t length = Volumes().at('B').length;
  const std::vector<uint8_t> whole = Expected('B', 0, length);
  ASSERT_EQ(device_->SectorSize('B'), 512u);
  const uint64_t bytesBefore = device_->BytesRead();
  // The sizes add up to 32 sectors, and 8192 sectors are exactly 256 such rounds, so the run ends
  // on the partition's last sector. std::min cuts the last read if the partition's size is changed
  // to something that does not divide evenly.
  const uint32_t counts[] = {1, 3, 8, 5, 2, 13};
  const uint32_t sectors = static_cast<uint32_t>(length / 512);
  uint32_t next = 0;
  for (size_t i = 0; next < sectors; ++i) {
    const uint32_t count = std::min(counts[i % std::size(counts)], sectors - next);
    std::vector<uint8_t> buffer(count * 512);
    ASSERT_TRUE(device_->ReadSectors('B', next, count, buffer)) << next;
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), whole.begin() + next * 512)) << next;
    next += count;
  }
  EXPECT_EQ(device_->BytesRead() - bytesBefore, length);
  std::vector<uint8_t> sector(512);
  // next is now 8192, the first sector behind the partition. The disk file has bytes there, but
  // they belong to something else and must be refused.
  EXPECT_FALSE(device_->ReadSectors('B', next, 1, sector));
}

// A directory scan: scattered clusters, directories of one to three clusters, re-reads.
TEST_F(SectorDeviceTest, ScatteredReadsCostNoExtraBytes) {
  ASSERT_EQ(device_->SectorSize('A'), 512u);
  const uint64_t bytesBefore = device_->BytesRead();
  const uint64_t callsBefore = device_->ReadCalls();
  uint64_t requested = 0;
  uint64_t reads = 0;
  std::vector<uint8_t> cluster(4 * 512);
  // Each stop reads one to three adjacent clusters of four sectors: 100 % 3 + 1 gives two, at 100
  // and 104, and 1097 gives three. The bound s + 12 leaves room for the longest run. Such short
  // runs must not set off larger reads.
  for (uint32_t s = 100; s + 12 < 20480; s += 997) {
    for (uint32_t run = 0; run < s % 3 + 1; ++run) {
      ASSERT_TRUE(device_->ReadSectors('A', s + run * 4, 4, cluster));
      EXPECT_EQ(cluster, Expected('A', uint64_t{s + run * 4} * 512, cluster.size()));
      requested += cluster.size();
      ++reads;
    }
  }
  // Repeated reads of one place count in full, so the totals below hold only if each of them goes
  // to the volume.
  for (int again = 0; again < 3; ++again) {
    ASSERT_TRUE(device_->ReadSectors('A', 100, 4, cluster));
    requested += cluster.size();
    ++reads;
  }
  EXPECT_EQ(device_->BytesRead() - bytesBefore, requested);
  EXPECT_EQ(device_->ReadCalls() - callsBefore, reads);
}

// After a long sequential run a jump back is served from the volume, exactly as asked.
TEST_F(SectorDeviceTest, JumpBackAfterSequentialRunReadsExactly) {
  std::vector<uint8_t> sector(512);
  for (uint32_t s = 0; s < 2000; ++s) ASSERT_TRUE(device_->ReadSectors('A', s, 1, sector));
  // Noted after the run, so that what the run itself read ahead is not charged to the jump back.
  const uint64_t bytesBefore = device_->BytesRead();
  const uint64_t callsBefore = device_->ReadCalls();
  ASSERT_TRUE(device_->ReadSectors('A', 1500, 1, sector));
  EXPECT_EQ(sector, Expected('A', 1500 * 512, 512));
  // One call of 512 bytes: the sector is neither answered from memory nor taken as the start of a
  // new large read.
  EXPECT_EQ(device_->BytesRead() - bytesBefore, 512u);
  EXPECT_EQ(device_->ReadCalls() - callsBefore, 1u);
}

TEST(CreateFileTest, OnlyTheVwin32NameOpensTheDevice) {
  // CreateFileA has no parameter for a drive table, so the table must be installed before the
  // device is opened. The last line of the test puts an empty one back, so that later tests do not
  // find these drives.
  InstallDriveTable(TestTable());
  const struct {
    const char* name;
    bool opens;
  } rows[] = {{R"(\\.\vwin32)", true}, {R"(\\.\vwin32x)", false}, {"vwin32", false},
              {R"(\\.\vxd)", false},   {"", false},             {nullptr, false}};
  for (const auto& row : rows) {
    HANDLE device = CreateFileA(row.name, 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_EQ(device != nullptr, row.opens) << (row.name ? row.name : "(null)");
    if (device != nullptr) {
      std::vector<uint8_t> sector(512);
      EXPECT_TRUE(device->ReadSectors('A', 0, 1, sector));
      EXPECT_EQ(sector, Expected('A', 0, 512));
    }
    CloseHandle(device);
  }
  InstallDriveTable(DriveTable());
}

class SectorOperationsTest : public SectorDeviceTest {};

TEST_F(SectorOperationsTest, DriveNumbering) {
  enum class Operation { kAbsRead, kExtAbsRead };
  // AbsRead counts drives from 0 and ExtAbsRead from 1, so drive 1 is B: for the one and A: for
  // the other. Valid numbers are 0 to 25 and 1 to 26; the rows try the values just outside.
  const struct {
    const char* name;
    Operation operation;
    int drive;
    char letter;  // 0: the read must fail
  } rows[] = {
      {"AbsRead 0 is A:", Operation::kAbsRead, 0, 'A'},
      {"AbsRead 1 is B:", Operation::kAbsRead, 1, 'B'},
      {"AbsRead 25 is Z:, empty", Operation::kAbsRead, 25, 0},
      {"AbsRead 26", Operation::kAbsRead, 26, 0},
      {"AbsRead -1", Operation::kAbsRead, -1, 0},
      {"ExtAbsRead 1 is A:", Operation::kExtAbsRead, 1, 'A'},
      {"ExtAbsRead 2 is B:", Operation::kExtAbsRead, 2, 'B'},
      {"ExtAbsRead 0", Operation::kExtAbsRead, 0, 0},
      {"ExtAbsRead 27", Operation::kExtAbsRead, 27, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> buffer(2 * 512, 0xCC);
    const int result = row.operation == Operation::kAbsRead
                           ? AbsRead(row.drive, 7, 2, buffer, device_.get())
                           : ExtAbsRead(row.drive, 7, 2, buffer, device_.get());
    if (row.letter == 0) {
      EXPECT_EQ(result, -1);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(buffer, Expected(row.letter, 7 * 512, buffer.size()));
    }
  }
}

TEST_F(SectorOperationsTest, ReadsFailWithoutDeviceOrRoom) {
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(AbsRead(0, 0, 1, buffer, nullptr), -1);
  EXPECT_EQ(ExtAbsRead(1, 0, 1, buffer, nullptr), -1);
  // Two sectors need 1024 bytes and the buffer has 512, so the call must fail rather than read one
  // sector.
  EXPECT_EQ(AbsRead(0, 0, 2, buffer, device_.get()), -1);
  EXPECT_EQ(ExtAbsRead(1, 0, 2, buffer, device_.get()), -1);
  EXPECT_EQ(ExtAbsRead(1, 20480, 1, buffer, device_.get()), -1);
}

TEST_F(SectorOperationsTest, ExtendedDriveParameterBlock) {
  // The result tells the FAT kind as well as success: 1 for FAT12 and FAT16, 0 for FAT32, -1 for
  // failure. A caller that takes 0 for failure would turn FAT32 away.
  const struct {
    const char* name;
    int drive;
    HANDLE device;
    int result;
  } rows[] = {
      {"FAT16 image", 1, device_.get(), 1},
      {"FAT16 partition", 2, device_.get(), 1},
      {"4096-byte sectors", 3, device_.get(), 1},
      {"FAT32 image", 5, device_.get(), 0},
      {"file is gone", 6, device_.get(), -1},
      {"host directory", 7, device_.get(), -1},
      {"shorter than a sector", 8, device_.get(), -1},
      {"empty letter", 9, device_.get(), -1},
      {"drive 0", 0, device_.get(), -1},
      {"no device", 1, nullptr, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> dpb(64, 0xAA);
    EXPECT_EQ(GetExtDpb(row.drive, row.device, dpb), row.result);
    if (row.result == -1) continue;
    const std::vector<uint8_t> boot = Expected(static_cast<char>('A' + row.drive - 1), 0, 512);
    EXPECT_EQ(le16(dpb, DPB_BYTES_PER_SECTOR_OFFSET), le16(boot, 11));
    EXPECT_EQ(le16(dpb, DPB_SECTORS_PER_FAT_OFFSET), le16(boot, 22));
    EXPECT_EQ(le32(dpb, DPB_FAT32_SECTORS_PER_FAT_OFFSET), le32(boot, 36));
    // FAT32 keeps 0 in the 16-bit sectors-per-FAT field and uses the 32-bit one, so a zero here
    // must go together with result 0.
    EXPECT_EQ(le16(dpb, DPB_SECTORS_PER_FAT_OFFSET) == 0, row.result == 0);
    for (size_t i = 0; i < dpb.size(); ++i) {
      // The three copied fields sit at bytes 2-3, 15-16 and 45-48. The rest of the block must be
      // cleared, and bytes from DPB_SIZE on must keep their 0xAA.
      const bool field = (i >= 2 && i < 4) || (i >= 0x0F && i < 0x11) || (i >= 0x2D && i < 0x31);
      if (i >= static_cast<size_t>(DPB_SIZE)) {
        EXPECT_EQ(dpb[i], 0xAA) << "byte " << i << " lies past the block";
      } else if (!field) {
        EXPECT_EQ(dpb[i], 0) << "byte " << i;
      }
    }
  }
}

TEST_F(SectorOperationsTest, ShortParameterBlockIsFilledAsFarAsItGoes) {
  std::vector<uint8_t> block(64, 0xAA);
  // With four bytes of room only the field at offset 2 fits, and 512 is stored there as 00 02. The
  // result is still 0 for FAT32, so it does not depend on the room given.
  EXPECT_EQ(GetExtDpb(5, device_.get(), std::span(block).first(4)), 0);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x02}));  // bytes per sector: 512
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.end()), std::vector<uint8_t>(60, 0xAA));
}

TEST_F(SectorOperationsTest, LockAndUnlock) {
  Vwin32Device other(TestTable());
  // Three kinds of refusal have codes of their own: no device, a drive number outside 1 to 26, and
  // a valid number, 9 for I:, with nothing behind it.
  EXPECT_EQ(LockVolume(1, LOCK_LEVEL_1, LOCK_PERMISSIONS, 0, nullptr), LOCK_INVALID_HANDLE);
  EXPECT_EQ(LockVolume(0, LOCK_LEVEL_1, LOCK_PERMISSIONS, 0, device_.get()), DRIVE_ERROR_INVALID);
  EXPECT_EQ(LockVolume(27, LOCK_LEVEL_1, LOCK_PERMISSIONS, 0, device_.get()), DRIVE_ERROR_INVALID);
  EXPECT_EQ(LockVolume(9, LOCK_LEVEL_1, LOCK_PERMISSIONS, 0, device_.get()), LOCK_ERROR_INVALID_DRIVE);
  EXPECT_EQ(LockVolume(1, LOCK_LEVEL_1, LOCK_PERMISSIONS, 0, device_.get()), 0);
  EXPECT_NE(LockVolume(1, LOCK_LEVEL_1, LOCK_PERMISSIONS, 1, &other), 0);
  EXPECT_EQ(UnlockVolume(1, 0, nullptr), -1);
  EXPECT_EQ(UnlockVolume(1, 1, &other), -1);
  EXPECT_EQ(UnlockVolume(1, 0, device_.get()), 0);
  EXPECT_EQ(UnlockVolume(1, 0, device_.get()), -1);
  EXPECT_EQ(LockVolume(1, LOCK_LEVEL_1, LOCK_PERMISSIONS, 1, &other), 0);
  EXPECT_EQ(UnlockVolume(1, 1, &other), 0);
}

}  // namespace
