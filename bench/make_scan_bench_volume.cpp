// make-scan-bench-volume N OUT.img: writes the FAT16 benchmark volume of N directories of
// deleted files, so that scripts can time and measure the command-line scan on it.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <system_error>

#include "bench/ScanBenchVolume.h"

namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-scan-bench-volume DIRECTORIES OUT.img (DIRECTORIES 1.."
              << ScanBenchVolume::kMaxDirectories << ")\n";
    return kExitUsage;
  }
  const std::string count(argv[1]);
  uint32_t directories = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), directories);
  if (error != std::errc() || end != count.data() + count.size() || directories == 0 ||
      directories > ScanBenchVolume::kMaxDirectories) {
    std::cerr << "DIRECTORIES must be a number from 1 to " << ScanBenchVolume::kMaxDirectories << "\n";
    return kExitUsage;
  }
  const auto image = ScanBenchVolume::Build(directories);
  if (!image || !image->WriteTo(argv[2])) {
    std::cerr << "cannot write the volume to " << argv[2] << "\n";
    return kExitFailed;
  }
  std::cout << "records: " << ScanBenchVolume::ExpectedRecordCount(directories) << "\n";
  return kExitOk;
}
