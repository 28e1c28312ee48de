#include "cli/ScanContentChecks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ThreadCount.h"
#include "content/ContentCheck.h"
#include "document/RecordContentSource.h"
#include "format/FreeRuns.h"
#include "scan/DeletedEntry.h"
#include "volume/FatScannerCore.h"

namespace {
struct CheckTask {
  int32_t index;
  uint32_t startSector;
  uint32_t fileSize;
  std::string name;
};
}  // namespace

std::vector<ContentVerdict> ScanContentChecks::Run(FatScannerCore& scanner, const ScanRecords& records) const {
  std::vector<ContentVerdict> verdicts(records.Empty() ? 0 : static_cast<size_t>(std::max(records.End(), 0)));
  std::vector<CheckTask> tasks;
  if (!records.Empty()) {
    records.ForEach(1, records.End(), [&](int32_t i, const DeletedEntry& r) {
      if (r.depth <= 0 || r.kind != ENTRY_DELETED_FILE || static_cast<size_t>(i) >= verdicts.size()) return;
      tasks.push_back({i, r.startSector, r.fileSize, std::string(r.name, strnlen(r.name, sizeof r.name))});
    });
  }
  const ClusterMap clusters = scanner.Clusters();
  const FreeRuns freeRuns(clusters);
  const SectorReader read = scanner.Reader();
  std::atomic<size_t> next{0};
  const auto work = [&] {
    ContentCheck check;
    for (size_t t = next++; t < tasks.size(); t = next++) {
      const CheckTask& task = tasks[t];
      RecordContentSource source(clusters, freeRuns, read, task.startSector, task.fileSize);
      verdicts[static_cast<size_t>(task.index)] = check.Check(source, task.name);
    }
  };
  const unsigned wanted = threads_ != 0 ? threads_ : DefaultThreadCount();
  const auto count = static_cast<unsigned>(std::min<size_t>(wanted, tasks.size()));
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return verdicts;
}
