// The floor of a scan: the reads a scan of the volume makes (one FAT copy and every
// directory cluster it reads), the same requests in the same order, and nothing else.
//
//   minimal-walk IMAGE [RUNS]
//   minimal-walk --save REQUESTS IMAGE
//   minimal-walk --replay REQUESTS IMAGE
//
// The requests are taken from one scan by the volume's scanner; then the walk replays them
// on a fresh sector device RUNS times (default 5) and prints the median wall time of one
// walk, the bytes it read and the number of requests. --save writes the requests to a file
// (one "first-sector count" line each) and --replay replays such a file once and prints
// nothing, so that a script can time the walk as a whole process, beside a whole scan.
// Exit status 1 when the volume does not scan or a read fails, 2 on wrong arguments.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DriveInfo.h"
#include "platform/InstalledDriveTable.h"
#include "platform/Vwin32Device.h"
#include "volume/ExFatVolume.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

constexpr int kDefaultRuns = 5;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kLetter = 'C';

bool InstallImage(const std::string& image) {
  const DriveTableResult table = SetUpDriveTable({std::string(1, kLetter) + "=" + image});
  if (table.errors.empty()) return true;
  std::fprintf(stderr, "%s\n", table.errors.front().c_str());
  return false;
}

// The scan's requests, as the sector device served them: the scanners run as the drive
// command runs them, FAT32 (or exFAT, when the volume says so) after the FAT12/16 scanner
// has found the volume to be of the FAT32 form.
bool ScanRequests(std::vector<Vwin32Device::ReadRequest>& requests) {
  Vwin32Device scanDevice(InstalledDriveTable());
  scanDevice.LogReads(&requests);
  bool opened = false;
  {
    const CFatVolume fat(kLetter, SCAN_WITH_PROGRESS, &scanDevice);
    opened = fat.Opened();
    char name[16] = {};
    const char root[] = {kLetter, ':', '\\', '\0'};
    if (fat.isFat32 == 1 && GetVolumeInformationA(root, name, sizeof name) && std::string(name) == "exFAT") {
      const CExFatVolume exFat(kLetter, SCAN_WITH_PROGRESS, &scanDevice);
      opened = exFat.Opened();
    } else if (fat.isFat32 == 1) {
      const CFat32Volume fat32(kLetter, SCAN_WITH_PROGRESS, &scanDevice);
      opened = fat32.Opened();
    }
  }
  scanDevice.LogReads(nullptr);
  if (!opened) std::fprintf(stderr, "the volume does not open\n");
  return opened;
}

// One walk over the requests on a fresh device; the bytes it read, or nothing on a failed read.
bool Replay(const std::vector<Vwin32Device::ReadRequest>& requests, std::vector<uint8_t>& buffer, uint64_t& bytes) {
  Vwin32Device device(InstalledDriveTable());
  for (const auto& request : requests) {
    if (!device.ReadSectors(request.letter, request.firstSector, request.count, buffer)) return false;
  }
  bytes = device.BytesRead();
  return true;
}

std::vector<uint8_t> BufferFor(const std::vector<Vwin32Device::ReadRequest>& requests) {
  uint32_t largest = 0;
  for (const auto& request : requests) largest = std::max(largest, request.count);
  Vwin32Device device(InstalledDriveTable());
  return std::vector<uint8_t>(size_t{largest} * device.SectorSize(kLetter));
}

int Save(const std::string& path) {
  std::vector<Vwin32Device::ReadRequest> requests;
  if (!ScanRequests(requests)) return kExitFailed;
  std::ofstream out(path);
  for (const auto& request : requests) out << request.firstSector << ' ' << request.count << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return kExitFailed;
  }
  return 0;
}

int ReplayFile(const std::string& path) {
  std::vector<Vwin32Device::ReadRequest> requests;
  std::ifstream in(path);
  uint32_t first = 0;
  uint32_t count = 0;
  while (in >> first >> count) requests.push_back({kLetter, first, count});
  if (!in.eof() || requests.empty()) {
    std::fprintf(stderr, "%s holds no requests\n", path.c_str());
    return kExitFailed;
  }
  std::vector<uint8_t> buffer = BufferFor(requests);
  uint64_t bytes = 0;
  return Replay(requests, buffer, bytes) ? 0 : kExitFailed;
}

int Timed(int runs) {
  std::vector<Vwin32Device::ReadRequest> requests;
  if (!ScanRequests(requests)) return kExitFailed;
  std::vector<uint8_t> buffer = BufferFor(requests);
  std::vector<double> times;
  uint64_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (!Replay(requests, buffer, bytes)) return kExitFailed;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("minimal walk: %.1f ms (median of %d), %llu bytes in %zu requests\n", times[times.size() / 2], runs,
              static_cast<unsigned long long>(bytes), requests.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && (args[0] == "--save" || args[0] == "--replay")) {
    if (!InstallImage(args[2])) return kExitFailed;
    return args[0] == "--save" ? Save(args[1]) : ReplayFile(args[1]);
  }
  if (args.empty() || args.size() > 2 || args[0].starts_with("--")) {
    std::fprintf(stderr, "usage: minimal-walk IMAGE [RUNS] | --save REQUESTS IMAGE | --replay REQUESTS IMAGE\n");
    return kExitUsage;
  }
  if (!InstallImage(args[0])) return kExitFailed;
  return Timed(args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : kDefaultRuns);
}
