// Times the whole FAT16 scan (the construction of CFatVolume) on volumes of 10,000 and
// 100,000 deleted files, to show how the scan grows with the record count: into the record
// array as the window scans, and for output only as the command line's scan does (the
// records handed out one at a time from the scan's tree).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "bench/ScanBenchVolume.h"
#include "platform/InstalledDriveTable.h"
#include "platform/ThreadCount.h"
#include "platform/Vwin32Device.h"
#include "scan/DeletedEntry.h"
#include "scan/ScanHost.h"
#include "scan/ScanTree.h"
#include "volume/FatVolume.h"

namespace {

// The benchmark volumes, written once per process into a temporary directory and
// installed as drives C:, D:, ... in the order they are asked for.
class BenchDrives {
 public:
  ~BenchDrives() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // The drive letter holding the volume of directoryCount directories, or 0 with why in error.
  char Letter(uint32_t directoryCount, std::string& error) {
    const auto known = letters_.find(directoryCount);
    if (known != letters_.end()) return known->second;
    if (dir_.empty() && !MakeDir(error)) return 0;
    const auto image = ScanBenchVolume::Build(directoryCount);
    if (!image) {
      error = "the builder refused a volume of " + std::to_string(directoryCount) + " directories";
      return 0;
    }
    const std::string path = (dir_ / ("scan-bench-" + std::to_string(directoryCount) + ".img")).string();
    if (!image->WriteTo(path)) {
      error = "cannot write " + path;
      return 0;
    }
    const char letter = static_cast<char>('C' + letters_.size());
    arguments_.push_back(std::string(1, letter) + "=" + path);
    DriveTableResult table = DriveTable::FromArguments(arguments_);
    if (!table.errors.empty()) {
      error = "drive table: " + table.errors.front();
      return 0;
    }
    InstallDriveTable(table.table);
    letters_[directoryCount] = letter;
    return letter;
  }

 private:
  bool MakeDir(std::string& error) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sv-scan-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary directory";
      return false;
    }
    dir_ = pattern;
    return true;
  }

  std::filesystem::path dir_;
  std::vector<std::string> arguments_;
  std::map<uint32_t, char> letters_;
};

BenchDrives& Drives() {
  static BenchDrives drives;
  return drives;
}

// Empty when a scan of the volume gives the records it holds, else what went wrong.
std::string CheckScan(char letter, HANDLE device, uint32_t directoryCount) {
  const CFatVolume volume(letter, SCAN_WITH_PROGRESS, device);
  if (volume.lockResult != 0 || volume.bootReadFailed != 0 || volume.fatFailed != 0 || volume.isFat16 != 1) {
    return "the volume did not open as FAT16";
  }
  const int32_t expected = ScanBenchVolume::ExpectedRecordCount(directoryCount);
  const int32_t found = volume.entries->GetSize();
  int32_t files = 0;
  for (const DeletedEntry& record : volume.entries->Records()) {
    if (record.kind == ENTRY_DELETED_FILE) ++files;
  }
  if (found != expected || files != ScanBenchVolume::ExpectedFileCount(directoryCount)) {
    return "the scan gave " + std::to_string(found) + " records (" + std::to_string(files) +
           " deleted files), expected " + std::to_string(expected);
  }
  return {};
}

// The drive of the benchmark's volume and an open sector device; false (the benchmark
// skipped with why) when either cannot be had.
bool OpenBenchDrive(benchmark::State& state, uint32_t directoryCount, char& letter, DeviceHandle& device) {
  std::string error;
  letter = Drives().Letter(directoryCount, error);
  if (letter == 0) {
    state.SkipWithError(error.c_str());
    return false;
  }
  device.Reset(CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (device.get() == nullptr) {
    state.SkipWithError("cannot open the sector device");
    return false;
  }
  return true;
}

// The scanner's host as the program's document is: long names wanted, the default thread
// count (directories walked ahead on all but the scan's own); the records laid out, or for output only
// as the command line's scan wants them.
class BenchHost : public ScanHost {
 public:
  explicit BenchHost(bool outputOnly) : outputOnly_(outputOnly) {}
  bool FindLongNames() const override { return true; }
  bool RecordsForOutputOnly() const override { return outputOnly_; }
  unsigned Threads() const override { return DefaultThreadCount(); }
  std::unique_ptr<ScanProgress> CreateScanProgress() override { return nullptr; }
  std::string DestinationPath() const override { return {}; }

 private:
  bool outputOnly_;
};

void BM_Fat16Scan(benchmark::State& state) {
  const auto directoryCount = static_cast<uint32_t>(state.range(0));
  char letter = 0;
  DeviceHandle device;
  if (!OpenBenchDrive(state, directoryCount, letter, device)) return;
  const uint64_t bytesBefore = device.get()->BytesRead();
  const std::string error = CheckScan(letter, device.get(), directoryCount);
  const uint64_t bytesPerScan = device.get()->BytesRead() - bytesBefore;
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }

  BenchHost host(false);
  int32_t records = 0;
  for (auto _ : state) {
    const CFatVolume volume(letter, SCAN_WITH_PROGRESS, device.get(), &host);
    records = volume.entries->GetSize();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = records;
  state.counters["bytes_read"] = static_cast<double>(bytesPerScan);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_Fat16ScanForOutput(benchmark::State& state) {
  const auto directoryCount = static_cast<uint32_t>(state.range(0));
  char letter = 0;
  DeviceHandle device;
  if (!OpenBenchDrive(state, directoryCount, letter, device)) return;
  BenchHost host(true);
  int32_t records = 0;
  for (auto _ : state) {
    const CFatVolume volume(letter, SCAN_WITH_PROGRESS, device.get(), &host);
    if (!volume.scanTree) {
      state.SkipWithError("the scan kept no tree");
      return;
    }
    // What the output needs of each record: handed out whole, one at a time.
    int32_t files = 0;
    volume.scanTree->ForEachRecord([&files](int32_t, const DeletedEntry& record) {
      if (record.kind == ENTRY_DELETED_FILE) ++files;
    });
    records = volume.scanTree->RecordCount();
    if (files != ScanBenchVolume::ExpectedFileCount(directoryCount)) {
      state.SkipWithError("the scan tree holds another count of deleted files");
      return;
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = records;
  state.SetItemsProcessed(state.iterations() * records);
}

}  // namespace

BENCHMARK(BM_Fat16ScanForOutput)->ArgName("directories")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fat16Scan)->ArgName("directories")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Both sizes take their memory from the same heap: left alone, glibc serves the larger
// scan's record block (over 32 MiB) with a fresh mmap every iteration, so that scan alone
// pays the kernel's page faults again each time while the smaller one reuses warm memory.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
