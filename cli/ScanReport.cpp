#include "cli/ScanReport.h"

#include <cstdio>

#include "cli/TextEscape.h"
#include "scan/DeletedEntry.h"
#include "scan/RecordPaths.h"

namespace {
constexpr int32_t kFirstShownKind = ENTRY_FAILED;  // the list shows records of lower kinds
constexpr size_t kNameColumnWidth = 44;

std::string Quoted(const std::string& text) { return "\"" + EscapeForJson(text) + "\""; }

const char* ConditionWord(const DeletedEntry& record) { return record.condition == 0 ? "good" : "fair"; }

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}
}  // namespace

void WriteScanJson(const ScanReport& report, std::ostream& out) {
  out << "{\"drive\": " << Quoted(std::string(1, report.drive)) << ", \"fileSystem\": ";
  out << (report.fileSystem.empty() ? std::string("null") : Quoted(report.fileSystem));
  out << ", \"recordCount\": " << report.recordCount << ", \"messages\": [";
  for (size_t i = 0; i < report.messages.size(); ++i) out << (i ? ", " : "") << Quoted(report.messages[i]);
  out << "], \"records\": [";
  if (report.entries != nullptr) {
    const CDeletedEntryArray& entries = *report.entries;
    const std::vector<std::string> paths = RecordPaths(entries);
    for (int32_t i = 0; i < entries.GetSize(); ++i) {
      const DeletedEntry& r = entries[i];
      out << (i ? ",\n  " : "\n  ") << "{\"index\": " << i << ", \"depth\": " << r.depth << ", \"kind\": " << r.kind
          << ", \"name\": " << Quoted(r.name) << ", \"path\": " << Quoted(paths[static_cast<size_t>(i)])
          << ", \"attributes\": " << unsigned{r.attributes} << ", \"startCluster\": " << r.startCluster
          << ", \"startSector\": " << r.startSector << ", \"fileSize\": " << r.fileSize
          << ", \"sizeText\": " << Quoted(r.sizeText) << ", \"condition\": " << unsigned{r.condition}
          << ", \"holdsDeleted\": " << r.holdsDeleted << ", \"isEmpty\": " << r.isEmpty << "}";
    }
  }
  out << "]}\n";
}

void WriteScanText(const ScanReport& report, std::ostream& out) {
  out << "Drive " << report.drive << ":";
  if (!report.fileSystem.empty()) out << " (" << report.fileSystem << ")";
  out << "\n";
  if (report.entries == nullptr) return;
  const CDeletedEntryArray& entries = *report.entries;
  char columns[96];
  std::snprintf(columns, sizeof columns, "%-*s %12s  %-16s  %s\n", static_cast<int>(kNameColumnWidth), "Name", "Size",
                "Recovery Chances", "Start Cluster");
  out << columns;
  for (int32_t i = 1; i < entries.GetSize(); ++i) {
    const DeletedEntry& r = entries[i];
    if (r.depth <= 0 || r.kind >= kFirstShownKind) continue;
    std::string line(2 * static_cast<size_t>(r.depth - 1), ' ');
    line += EscapeForTerminal(r.name);
    if (r.kind == ENTRY_DIRECTORY) line += "/";
    if (r.kind == ENTRY_DELETED_DIR) line += "/ (deleted)";
    if (r.kind == ENTRY_DELETED_FILE) {
      const size_t width = DisplayWidth(line);
      line += std::string(width < kNameColumnWidth ? kNameColumnWidth - width : 0, ' ');
      char details[64];
      std::snprintf(details, sizeof details, " %12s  %-16s  %u", r.sizeText, ConditionWord(r),
                    static_cast<unsigned>(r.startCluster));
      line += details;
    }
    out << line << "\n";
  }
}
