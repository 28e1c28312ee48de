// Times RecoverFile of one large deleted file on a FAT32 image against reading the same
// bytes with pread in 1 MiB blocks (and against reading and writing them), warm cache.
//
//   recover_bench [benchmark flags] IMAGE DESTINATION_DIR
//
// bench/recover_bench.sh makes the image (mkfs.fat, mcopy, mdel) and runs this.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/InstalledDriveTable.h"
#include "platform/Vwin32Device.h"
#include "recovery/RecoverResult.h"
#include "scan/DeletedEntry.h"
#include "scan/ScanHost.h"
#include "volume/Fat32Volume.h"

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr char kVolumeLetter = 'C';

class BenchHost : public ScanHost {
 public:
  bool FindLongNames() const override { return true; }
  std::unique_ptr<ScanProgress> CreateScanProgress() override { return nullptr; }
  // D: is mapped to the destination directory by the drive table that Volume::Open installs, so
  // recovered files land there.
  std::string DestinationPath() const override { return "D:\\"; }
};

// Both are set by main before any benchmark runs, since the volume is opened lazily from them.
std::string imagePath;
std::filesystem::path destination;

// The scanned volume and its one deleted file, set up once.
struct Volume {
  // Declared before the scanner, which is given its address, so that it is destroyed after it.
  BenchHost host;
  HANDLE device = nullptr;
  std::unique_ptr<CFat32Volume> scanner;
  int index = -1;
  uint64_t offset = 0;  // bytes from the image start to the file's first sector
  uint32_t size = 0;
  std::string name;

  // Scans the image and picks the largest deleted file. The strict comparison with a size starting
  // at 0 passes over empty files and keeps the first of equal ones; index stays -1 if nothing
  // qualifies, which is reported as an error.
  bool Open(std::string& error) {
    DriveTableResult table =
        DriveTable::FromArguments({std::string(1, kVolumeLetter) + "=" + imagePath, "D=" + destination.string()});
    if (!table.errors.empty()) {
      error = table.errors.front();
      return false;
    }
    InstallDriveTable(table.table);
    device = CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    scanner = std::make_unique<CFat32Volume>(kVolumeLetter, 'n', device, &host);
    if (scanner->isFat32 != 1 || scanner->fatFailed != 0) {
      error = "the image is not a readable FAT32 volume";
      return false;
    }
    for (int32_t i = 0; i < scanner->entries->GetSize(); ++i) {
      const DeletedEntry& record = (*scanner->entries)[i];
      if (record.kind == ENTRY_DELETED_FILE && record.fileSize > size) {
        index = i;
        size = record.fileSize;
        name = record.name;
        // Widened before multiplying, because the product can pass 32 bits: sector 10,000,000 at
        // 512 bytes is byte 5,120,000,000.
        offset = uint64_t{record.startSector} * scanner->bytesPerSector;
      }
    }
    if (index < 0) error = "no deleted file on the image";
    return index >= 0;
  }
};

// The function statics make all benchmarks, and the repeated calls the library makes to each,
// share one scan. The error string must be declared before opened, whose initializer fills it;
// after a failed open, every caller is skipped with that same message.
Volume* TheVolume(benchmark::State& state) {
  static Volume volume;
  static std::string error;
  static bool opened = volume.Open(error);
  if (!opened) state.SkipWithError(error.c_str());
  return opened ? &volume : nullptr;
}

void BM_RecoverFile(benchmark::State& state) {
  Volume* volume = TheVolume(state);
  if (volume == nullptr) return;
  const std::filesystem::path output = destination / volume->name;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts without the previous output, and the removal stays out of the measured
    // time.
    std::filesystem::remove(output);
    state.ResumeTiming();
    const int code = volume->scanner->RecoverFile(volume->index);
    if (code != RECOVER_OK) {
      state.SkipWithError(("RecoverFile gave " + std::to_string(code)).c_str());
      break;
    }
  }
  std::filesystem::remove(output);
  // The 64-bit cast comes first so that iterations times size cannot wrap at 32 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * volume->size);
}

// The same bytes in 1 MiB preads: what reading them costs at best.
void BM_PreadSameBytes(benchmark::State& state) {
  Volume* volume = TheVolume(state);
  if (volume == nullptr) return;
  const int fd = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> block(kBlockBytes);
  for (auto _ : state) {
    for (uint64_t done = 0; done < volume->size;) {
      // The last block is cut to the remainder: 2.5 MiB is asked for as 1, 1 and 0.5 MiB. A short
      // read is fine, since done advances by what actually arrived.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, volume->size - done));
      const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(volume->offset + done));
      if (n <= 0) {
        state.SkipWithError("pread failed");
        break;
      }
      done += static_cast<uint64_t>(n);
    }
    benchmark::DoNotOptimize(block.data());
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * volume->size);
}

// Reading them and writing them to a new file in the destination: the copy's floor.
void BM_PreadAndWriteSameBytes(benchmark::State& state) {
  Volume* volume = TheVolume(state);
  if (volume == nullptr) return;
  const int in = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  const std::filesystem::path output = destination / "plain-copy.bin";
  std::vector<uint8_t> block(kBlockBytes);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(output);
    state.ResumeTiming();
    // O_EXCL makes the open fail if the file exists, so the removal above is required in every
    // iteration. Creating and closing the file are part of the measured time.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    for (uint64_t done = 0; done < volume->size;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, volume->size - done));
      const ssize_t n = ::pread(in, block.data(), want, static_cast<off_t>(volume->offset + done));
      if (n <= 0 || ::write(out, block.data(), static_cast<size_t>(n)) != n) {
        state.SkipWithError("copy failed");
        break;
      }
      done += static_cast<uint64_t>(n);
    }
    ::close(out);
  }
  ::close(in);
  std::filesystem::remove(output);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * volume->size);
}

// Wall time is used because time spent waiting for I/O would not show up as CPU time. Benchmarks
// run in the order registered, so in a full run this one brings the file's pages into the cache
// before the other two.
BENCHMARK(BM_PreadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreadAndWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecoverFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Checked after Initialize, which removes the benchmark flags it recognizes from argv; an
  // unknown flag stays and ends in the usage message.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [benchmark flags] IMAGE DESTINATION_DIR\n", argv[0]);
    return 2;
  }
  imagePath = argv[1];
  destination = argv[2];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
