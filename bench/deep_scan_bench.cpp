// Scans a volume image through the document, with or without the search for lost
// directory clusters. With --records it prints one line per deleted file and deleted
// directory: kind, start cluster, size and record path, tab-separated; else only the
// record count. With --time the scan's own wall time goes to stderr; with --work the
// search is run once more on its own over the image file and what it did goes to stderr.
//
//   deep_scan_bench [--deep] [--records] [--time] [--work] IMAGE
//
// bench/fat32_deep_bench.sh runs it on the FAT32 benchmark image and checks the records
// against what the generator deleted.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/InstalledDriveTable.h"
#include "platform/TextEscape.h"
#include "scan/DeletedEntry.h"
#include "scan/LostDirectoryClusters.h"
#include "volume/FatScannerCore.h"
#include "scan/DeletedEntryArray.h"
#include "scan/RecordPaths.h"
#include "document/DezUzerDoc.h"

namespace {
constexpr char kVolumeLetter = 'C';

void PrintWork(const FatScannerCore& scanner, const std::string& image) {
  const int fd = open(image.c_str(), O_RDONLY);
  if (fd < 0) return;
  const uint32_t sectorBytes = scanner.bytesPerSector;
  uint64_t bytesRead = 0;
  const ClusterMap clusters = scanner.Clusters();
  LostDirectoryClusters search(clusters, [&](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
    const size_t bytes = size_t{count} * sectorBytes;
    if (buffer.size() < bytes) return false;
    const ssize_t got = pread(fd, buffer.data(), bytes, static_cast<off_t>(uint64_t{first} * sectorBytes));
    bytesRead += got > 0 ? static_cast<uint64_t>(got) : 0;
    return got == static_cast<ssize_t>(bytes);
  });
  const auto started = std::chrono::steady_clock::now();
  search.Search();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  close(fd);
  uint64_t free = 0;
  for (uint32_t c = 2; c < clusters.Geometry().clusterLimit; ++c) free += clusters.Entry(c) == 0 ? 1 : 0;
  const LostDirectoryClusters::Work& done = search.Done();
  std::fprintf(stderr,
               "search alone %.3f s: free clusters %llu, read %llu in %llu reads (%llu bytes, %llu failed), kept %llu, held %llu, links: name %llu, "
               "allocation %llu, parent %llu; successors tried %llu\n",
               took.count(), static_cast<unsigned long long>(free), static_cast<unsigned long long>(done.clustersRead),
               static_cast<unsigned long long>(done.readCalls), static_cast<unsigned long long>(bytesRead),
               static_cast<unsigned long long>(done.failedReads), static_cast<unsigned long long>(done.candidates),
               static_cast<unsigned long long>(done.held),
               static_cast<unsigned long long>(done.nameLinks), static_cast<unsigned long long>(done.allocationLinks),
               static_cast<unsigned long long>(done.parentLinks), static_cast<unsigned long long>(done.proposalsTried));
}
}  // namespace

int main(int argc, char** argv) {
  bool deep = false;
  bool records = false;
  bool timed = false;
  bool work = false;
  std::string image;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--deep") {
      deep = true;
    } else if (argument == "--records") {
      records = true;
    } else if (argument == "--time") {
      timed = true;
    } else if (argument == "--work") {
      work = true;
    } else {
      image = argument;
    }
  }
  if (image.empty()) {
    std::cerr << "usage: deep_scan_bench [--deep] [--records] [--time] IMAGE\n";
    return 2;
  }
  DriveTableResult table = DriveTable::FromArguments({std::string(1, kVolumeLetter) + "=" + image});
  if (!table.errors.empty()) {
    std::cerr << table.errors.front() << "\n";
    return 2;
  }
  InstallDriveTable(table.table);
  CDezUzerDoc document;
  document.searchLostClusters = deep ? 1 : 0;
  const auto started = std::chrono::steady_clock::now();
  document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(kVolumeLetter - 'A'));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  const CDeletedEntryArray* entries = document.CurrentEntries();
  if (!document.CurrentScanOpened() || entries == nullptr) {
    std::cerr << "the volume could not be scanned\n";
    return 1;
  }
  if (timed) std::fprintf(stderr, "scan seconds: %.3f\n", took.count());
  if (work) PrintWork(*document.CurrentScanner(), image);
  if (!records) {
    std::cout << "records: " << document.CurrentRecordCount() << '\n';
    return 0;
  }
  const std::vector<std::string> paths = RecordPaths(*entries);
  for (int32_t i = 0; i < entries->GetSize(); ++i) {
    const DeletedEntry& record = (*entries)[i];
    if (record.kind != ENTRY_DELETED_FILE && record.kind != ENTRY_DELETED_DIR) continue;
    std::cout << record.kind << '\t' << record.startCluster << '\t' << record.fileSize << '\t'
              << EscapeForTerminal(paths[static_cast<size_t>(i)]) << '\n';
  }
  return 0;
}
