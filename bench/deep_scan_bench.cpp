// Scans a volume image through the document, with or without the search for lost
// directory clusters. With --records it prints one line per deleted file and deleted
// directory: kind, start cluster, size and record path, tab-separated; else only the
// record count. With --time the scan's own wall time goes to stderr.
//
//   deep_scan_bench [--deep] [--records] [--time] IMAGE
//
// bench/fat32_deep_bench.sh runs it on the FAT32 benchmark image and checks the records
// against what the generator deleted.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/TextEscape.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/RecordPaths.h"
#include "volume/DezUzerDoc.h"

namespace {
constexpr char kVolumeLetter = 'C';
}  // namespace

int main(int argc, char** argv) {
  bool deep = false;
  bool records = false;
  bool timed = false;
  std::string image;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--deep") {
      deep = true;
    } else if (argument == "--records") {
      records = true;
    } else if (argument == "--time") {
      timed = true;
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
