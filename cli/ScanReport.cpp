#include "cli/ScanReport.h"

#include <charconv>
#include <cstdio>

#include "platform/TextEscape.h"
#include "scan/DeletedEntry.h"
#include "scan/RecordPaths.h"

namespace {
constexpr int32_t kFirstShownKind = ENTRY_FAILED;  // the list shows records of lower kinds
constexpr size_t kNameColumnWidth = 44;
constexpr size_t kJsonChunkBytes = 1 << 16;

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  out += EscapeForJson(text);
  out += '"';
}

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
  // Records go out in chunks: one stream call per record would cost more than the scan.
  std::string chunk;
  const auto number = [&chunk](auto value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    chunk.append(digits, error == std::errc() ? end : digits);
  };
  chunk += "{\"drive\": ";
  AppendQuoted(chunk, std::string(1, report.drive));
  chunk += ", \"fileSystem\": ";
  if (report.fileSystem.empty()) {
    chunk += "null";
  } else {
    AppendQuoted(chunk, report.fileSystem);
  }
  chunk += ", \"recordCount\": ";
  number(report.recordCount);
  chunk += ", \"messages\": [";
  for (size_t i = 0; i < report.messages.size(); ++i) {
    if (i > 0) chunk += ", ";
    AppendQuoted(chunk, report.messages[i]);
  }
  chunk += "], \"records\": [";
  if (report.entries != nullptr) {
    const CDeletedEntryArray& entries = *report.entries;
    const std::vector<std::string> paths = RecordPaths(entries);
    for (int32_t i = 0; i < entries.GetSize(); ++i) {
      const DeletedEntry& r = entries[i];
      chunk += i ? ",\n  {\"index\": " : "\n  {\"index\": ";
      number(i);
      chunk += ", \"depth\": ";
      number(r.depth);
      chunk += ", \"kind\": ";
      number(r.kind);
      chunk += ", \"name\": ";
      AppendQuoted(chunk, r.name);
      chunk += ", \"path\": ";
      AppendQuoted(chunk, paths[static_cast<size_t>(i)]);
      chunk += ", \"attributes\": ";
      number(unsigned{r.attributes});
      chunk += ", \"startCluster\": ";
      number(r.startCluster);
      chunk += ", \"startSector\": ";
      number(r.startSector);
      chunk += ", \"fileSize\": ";
      number(r.fileSize);
      chunk += ", \"sizeText\": ";
      AppendQuoted(chunk, r.sizeText);
      chunk += ", \"condition\": ";
      number(unsigned{r.condition});
      chunk += ", \"holdsDeleted\": ";
      number(r.holdsDeleted);
      chunk += ", \"isEmpty\": ";
      number(r.isEmpty);
      chunk += "}";
      if (chunk.size() >= kJsonChunkBytes) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
  }
  chunk += "]}\n";
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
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
