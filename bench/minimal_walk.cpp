// The floor of a scan: the reads a scan of the volume makes (one FAT copy and every
// directory cluster it reads), the same requests in the same order, and nothing else.
//
//   minimal-walk IMAGE [RUNS]
//
// The requests are taken from one scan by the volume's scanner; then the walk replays them
// on a fresh sector device RUNS times (default 5) and prints the median wall time of one
// walk, the bytes it read and the number of requests. Exit status 1 when the volume does
// not scan.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/Vwin32Device.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

constexpr int kDefaultRuns = 5;

constexpr char kLetter = 'C';

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: minimal-walk IMAGE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRuns;
  const DriveTableResult table = SetUpDriveTable({std::string(1, kLetter) + "=" + argv[1]});
  if (!table.errors.empty()) {
    std::fprintf(stderr, "%s\n", table.errors.front().c_str());
    return 1;
  }

  // The scan's requests, as the sector device served them: the scanners run as the drive
  // command runs them, FAT32 after the FAT12/16 scanner has found the volume to be FAT32.
  std::vector<Vwin32Device::ReadRequest> requests;
  Vwin32Device scanDevice(InstalledDriveTable());
  scanDevice.LogReads(&requests);
  bool opened = false;
  {
    const CFatVolume fat(kLetter, SCAN_WITH_PROGRESS, &scanDevice);
    opened = fat.Opened();
    if (fat.isFat32 == 1) {
      const CFat32Volume fat32(kLetter, SCAN_WITH_PROGRESS, &scanDevice);
      opened = fat32.Opened();
    }
  }
  scanDevice.LogReads(nullptr);
  if (!opened) {
    std::fprintf(stderr, "the volume does not open\n");
    return 1;
  }

  uint32_t largest = 0;
  for (const auto& request : requests) largest = std::max(largest, request.count);
  const uint32_t sectorSize = scanDevice.SectorSize(kLetter);
  std::vector<uint8_t> buffer(size_t{largest} * sectorSize);

  std::vector<double> times;
  uint64_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    Vwin32Device device(InstalledDriveTable());
    const auto start = std::chrono::steady_clock::now();
    for (const auto& request : requests) {
      if (!device.ReadSectors(request.letter, request.firstSector, request.count, buffer)) return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    bytes = device.BytesRead();
  }
  std::sort(times.begin(), times.end());
  std::printf("minimal walk: %.1f ms (median of %d), %llu bytes in %zu requests\n", times[times.size() / 2], runs,
              static_cast<unsigned long long>(bytes), requests.size());
  return 0;
}
