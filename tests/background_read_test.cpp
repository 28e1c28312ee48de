// Reads side by side: the background reader, and the sector device read from two threads
// at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "fixtures/SeededContent.h"
#include "platform/Vwin32Device.h"
#include "platform/BackgroundRead.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempDir.h"
#include "volume/FatVolume.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kFailingSector = 13;

TEST(BackgroundRead, HandsBackEachReadOnAThreadOfItsOwn) {
  std::mutex mutex;
  std::set<std::thread::id> readers;
  BackgroundRead beside([&](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    {
      const std::lock_guard lock(mutex);
      readers.insert(std::this_thread::get_id());
    }
    std::fill(buffer.begin(), buffer.begin() + count, static_cast<uint8_t>(first));
    return first != kFailingSector;
  });
  std::vector<uint8_t> buffer(64);
  for (uint32_t first = 0; first < 40; ++first) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0xEE});
    beside.Start(first, 8, buffer);
    EXPECT_EQ(beside.Wait(), first != kFailingSector) << first;
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(first));
    EXPECT_EQ(buffer[7], static_cast<uint8_t>(first));
    EXPECT_EQ(buffer[8], 0xEE) << "nothing past the sectors asked for";
  }
  // A wait with no read started has nothing to hand back.
  EXPECT_FALSE(beside.Wait());
  ASSERT_EQ(readers.size(), 1u);
  EXPECT_NE(*readers.begin(), std::this_thread::get_id());
}

// A reader that throws (memory running out) fails the read; the thread lives on.
TEST(BackgroundRead, AReaderThatThrowsFailsTheRead) {
  BackgroundRead beside([](uint32_t first, uint16_t, std::span<uint8_t>) -> bool {
    if (first == kFailingSector) throw std::bad_alloc();
    return true;
  });
  std::vector<uint8_t> buffer(8);
  beside.Start(kFailingSector, 1, buffer);
  EXPECT_FALSE(beside.Wait());
  beside.Start(kFailingSector + 1, 1, buffer);
  EXPECT_TRUE(beside.Wait());
}

// A volume with a deleted directory of several clusters, files written between its
// growths, and free space enough for many whole reads.
std::string DeepVolume(const TempDir& dir) {
  const std::string path = (dir / "volume.img").string();
  const RealImage image(path);
  Require(image.Format(FatType::kFat16, 16 << 20, {"-s", "1"}));
  Require(image.MakeDir("::/Album"));
  for (uint32_t i = 0; i < 24; ++i) {
    const std::string host = (dir / ("host" + std::to_string(i))).string();
    WriteFileBytes(host, SeededContent(700 + 300 * i, 40 + i));
    Require(image.CopyIn(host, "::/Album/Picture number " + std::to_string(i) + " of the summer.jpg"));
  }
  Require(image.DeleteTree("::/Album"));
  return path;
}

TEST(ConcurrentSectorReads, TwoThreadsReadWhatTheFileHolds) {
  TempDir dir;
  const std::string image = DeepVolume(dir);
  const ScanFixture fixture(image);
  HANDLE device = fixture.device();
  // Opened first: the open reads the boot sector.
  ASSERT_EQ(device->SectorSize(fixture.letter()), kSectorBytes);
  const uint64_t bytesBefore = device->BytesRead();
  constexpr uint32_t kReadSectors = 2048;  // 1 MiB
  constexpr uint32_t kReads = 12;
  std::atomic<int> mismatches{0};
  auto readEvery = [&](uint32_t phase) {
    std::vector<uint8_t> buffer(size_t{kReadSectors} * kSectorBytes);
    for (uint32_t k = phase; k < kReads; k += 2) {
      const uint32_t first = k * kReadSectors;
      if (!device->ReadSectors(fixture.letter(), first, kReadSectors, buffer) ||
          buffer != ReadFileRange(image, uint64_t{first} * kSectorBytes, buffer.size())) {
        ++mismatches;
      }
    }
  };
  std::thread other(readEvery, 1);
  readEvery(0);
  other.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(device->BytesRead() - bytesBefore, uint64_t{kReads} * kReadSectors * kSectorBytes);
}

}  // namespace
