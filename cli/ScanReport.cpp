#include "cli/ScanReport.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/ClaimantPaths.h"
#include "scan/EntryTimes.h"
#include "cli/JsonText.h"
#include "cli/OrderedBlockWriter.h"
#include "cli/RecordBlocks.h"
#include "cli/RecordPathWalk.h"
#include "platform/TextEscape.h"
#include "platform/ThreadCount.h"
#include "scan/ConditionReason.h"
#include "scan/DeletedEntry.h"
#include "scan/ShortName.h"

namespace {
constexpr size_t kNameColumnWidth = 44;
constexpr size_t kSizeColumnWidth = 12;
constexpr size_t kChancesColumnWidth = 16;
constexpr size_t kClusterColumnWidth = 13;
// About 60 KiB of JSON or text a block: enough records that handing out a block costs
// little beside formatting it, few enough that the blocks in flight, two for each worker
// (so that a worker finishing a block early need not wait for the writing), add about a
// megabyte to the scan's memory.
constexpr int32_t kJsonRecordsPerBlock = 128;
constexpr int32_t kTextRecordsPerBlock = 512;
constexpr size_t kBlocksInFlightPerThread = 2;
// A block holds at most about this much text before it is written in parts: well above a
// block of ordinary records, as a part waits for the blocks before it to be written.
constexpr size_t kPartBytes = 128 << 10;
constexpr char kLostFirstCharacter = '#';
constexpr size_t kModifiedColumnWidth = 19;  // "2024-05-17 12:34:56"

// The verdict of the record at index when the listing carries the content check.
const ContentVerdict* ContentOf(const std::vector<ContentVerdict>* contents, int32_t index) {
  if (contents == nullptr || index < 0 || static_cast<size_t>(index) >= contents->size()) return nullptr;
  return &(*contents)[static_cast<size_t>(index)];
}

void AppendContent(std::string& out, const ContentVerdict& v) {
  out += "{\"verdict\": \"";
  out += v.Word();
  out += "\", \"offset\": ";
  if (v.state == ContentState::kDamaged) {
    AppendJsonNumber(out, v.offset);
  } else {
    out += "null";
  }
  out += ", \"format\": ";
  AppendJsonStringOrNull(out, v.format);
  out += ", \"problem\": ";
  AppendJsonStringOrNull(out, v.what);
  out += "}";
}

// The content column's text: the verdict, and for a damaged file what failed there.
void AppendContentColumn(std::string& out, const ContentVerdict& v) {
  out += v.Text();
  if (v.state == ContentState::kDamaged && !v.what.empty()) {
    out += " (";
    AppendEscapedForTerminal(out, v.what);
    out += ")";
  }
}

const char* ConditionWord(const DeletedEntry& record) { return record.condition == 0 ? "good" : "fair"; }

bool Listed(const DeletedEntry& record) { return record.depth > 0 && record.kind < ENTRY_FAILED; }

const char* KindWord(int32_t kind) {
  switch (kind) {
    case ENTRY_DELETED_FILE: return "deletedFile";
    case ENTRY_DIRECTORY: return "directory";
    case ENTRY_DELETED_DIR: return "deletedDirectory";
    case ENTRY_FAILED: return "failed";
    default: return nullptr;
  }
}

std::string_view EntryName(const DeletedEntry& record) {
  return std::string_view(record.name, strnlen(record.name, sizeof record.name));
}

// The entry's 8.3 name; a deleted entry's lost first character shown as '#'.
std::string ShortNameOf(const DeletedEntry& record) {
  uint8_t raw[DIR_ENTRY_SIZE];
  std::memcpy(raw, record.rawEntry, sizeof raw);
  if (raw[DIR_NAME] == DELETED_MARK) raw[DIR_NAME] = static_cast<uint8_t>(kLostFirstCharacter);
  return FormatShortName(raw, ShortNameCase::kAsStored);
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

// text, then spaces up to width characters (printf's %-*s).
void AppendPaddedRight(std::string& out, std::string_view text, size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// Spaces up to width characters, then text (printf's %*s).
void AppendPaddedLeft(std::string& out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

void AppendTime(std::string& out, const std::optional<EntryTime>& time, bool dateOnly = false) {
  if (time) {
    out += '"';
    time->AppendIso8601(out, dateOnly);
    out += '"';
  } else {
    out += "null";
  }
}

void AppendSummary(std::string& out, const ScanSummary& s) {
  out += "{\"deletedFiles\": ";
  AppendJsonNumber(out, s.deletedFiles);
  out += ", \"deletedDirectories\": ";
  AppendJsonNumber(out, s.deletedDirectories);
  out += ", \"good\": ";
  AppendJsonNumber(out, s.good);
  out += ", \"fair\": ";
  AppendJsonNumber(out, s.fair);
  out += ", \"totalBytes\": ";
  AppendJsonNumber(out, s.totalBytes);
  out += ", \"notListed\": {\"startClusterInUse\": ";
  AppendJsonNumber(out, s.notListed.startClusterInUse);
  out += ", \"judgedGarbage\": ";
  AppendJsonNumber(out, s.notListed.judgedGarbage);
  out += ", \"unreadableDirectories\": ";
  AppendJsonNumber(out, s.notListed.unreadableDirectories);
  out += "}";
  if (s.lostSearch.searched) {
    out += ", \"lostClusterSearch\": {\"freeClustersRead\": ";
    AppendJsonNumber(out, s.lostSearch.freeClustersRead);
    out += ", \"freeClustersPastEnd\": ";
    AppendJsonNumber(out, s.lostSearch.freeClustersPastEnd);
    out += "}";
  }
  out += "}";
}

void AppendUtcOffset(std::string& out, const std::optional<EntryTime>& time) {
  if (time && time->utcOffsetMinutes) {
    out += '"';
    out += UtcOffsetText(*time->utcOffsetMinutes);
    out += '"';
  } else {
    out += "null";
  }
}

// What an exFAT entry set says beyond a FAT entry: the lengths in 64 bits, whether the
// set's checksum held, and the clocks' offsets from UTC.
void AppendExFatFields(std::string& out, const DeletedEntry& r, const EntryTimes& times) {
  out += ", \"exFat\": {\"dataLength\": ";
  AppendJsonNumber(out, r.dataLength);
  out += ", \"validDataLength\": ";
  AppendJsonNumber(out, r.validDataLength);
  out += ", \"checksumMatched\": ";
  out += (r.exFatFlags & RECORD_EXFAT_CHECKSUM_MATCHED) != 0 ? "true" : "false";
  out += ", \"noFatChain\": ";
  out += (r.exFatFlags & RECORD_EXFAT_NO_FAT_CHAIN) != 0 ? "true" : "false";
  out += ", \"utcOffsets\": {\"created\": ";
  AppendUtcOffset(out, times.created);
  out += ", \"modified\": ";
  AppendUtcOffset(out, times.modified);
  out += ", \"accessed\": ";
  AppendUtcOffset(out, times.accessed);
  out += "}}";
}

// The reason a file is "fair" although its own clusters look free, as a JSON member.
void AppendConditionReason(std::string& out, const DeletedEntry& r, const ClaimantPaths& claimants) {
  const char* word = ConditionReasonWord(r.conditionReason);
  if (word == nullptr) return;
  out += ", \"conditionReason\": {\"reason\": \"";
  out += word;
  out += "\", \"cluster\": ";
  AppendJsonNumber(out, r.sharedCluster);
  out += ", \"otherIndex\": ";
  AppendJsonSigned(out, r.otherClaimant);
  out += ", \"otherPath\": ";
  AppendJsonString(out, claimants.PathOf(r.otherClaimant));
  out += "}";
}

void AppendRecord(std::string& out, int32_t index, const DeletedEntry& r, const std::string& path,
                  const ClaimantPaths& claimants, const std::vector<ContentVerdict>* contents) {
  const bool file = r.kind == ENTRY_DELETED_FILE || r.kind == ENTRY_FAILED;
  const bool deleted = file || r.kind == ENTRY_DELETED_DIR;
  out += "\n  {\"index\": ";
  AppendJsonSigned(out, index);
  out += ", \"depth\": ";
  AppendJsonSigned(out, r.depth);
  out += ", \"kind\": \"";
  out += KindWord(r.kind);
  out += "\", \"name\": ";
  AppendJsonString(out, EntryName(r));
  out += ", \"path\": ";
  AppendJsonString(out, path);
  out += ", \"shortName\": ";
  // exFAT keeps no short names.
  const bool exFat = (r.exFatFlags & RECORD_EXFAT) != 0;
  AppendJsonStringOrNull(out, deleted && !exFat ? ShortNameOf(r) : std::string());
  if (deleted && r.firstLetter == FIRST_LETTER_INFERRED) out += ", \"firstLetter\": \"inferred\"";
  out += ", \"attributes\": ";
  AppendJsonNumber(out, r.attributes);
  out += ", \"startCluster\": ";
  AppendJsonNumber(out, r.startCluster);
  out += ", \"startSector\": ";
  if (file) {
    AppendJsonNumber(out, r.startSector);
  } else {
    out += "null";
  }
  out += ", \"fileSize\": ";
  AppendJsonNumber(out, deleted ? r.fileSize : 0);
  out += ", \"condition\": ";
  out += file ? (r.condition == 0 ? "\"good\"" : "\"fair\"") : "null";
  if (file) AppendConditionReason(out, r, claimants);
  const EntryTimes times = deleted ? ReadRecordTimes(r) : EntryTimes{};
  out += ", \"created\": ";
  AppendTime(out, times.created);
  out += ", \"modified\": ";
  AppendTime(out, times.modified);
  out += ", \"accessed\": ";
  AppendTime(out, times.accessed, true);
  if (deleted && exFat) AppendExFatFields(out, r, times);
  if (contents != nullptr) {
    out += ", \"content\": ";
    const ContentVerdict* content = ContentOf(contents, index);
    if (r.kind == ENTRY_DELETED_FILE && content != nullptr) {
      AppendContent(out, *content);
    } else {
      out += "null";
    }
  }
  out += "}";
}

// One line of the text listing, indented by depth.
void AppendTextLine(std::string& chunk, const DeletedEntry& r, const ClaimantPaths& claimants,
                    const ContentVerdict* content) {
  const size_t lineStart = chunk.size();
  chunk.append(2 * static_cast<size_t>(r.depth - 1), ' ');
  // Shown as a component of its record path: a backslash doubled (by the escape), a
  // slash of the name's own as "\/", so that no name reads as a path.
  const size_t nameStart = chunk.size();
  AppendEscapedForTerminal(chunk, EntryName(r));
  if (chunk.find('/', nameStart) != std::string::npos) {
    std::string name;
    for (const char c : std::string_view(chunk).substr(nameStart)) {
      if (c == '/') name += '\\';
      name += c;
    }
    chunk.replace(nameStart, std::string::npos, name);
  }
  if (r.kind == ENTRY_DIRECTORY) chunk += "/";
  if (r.kind == ENTRY_DELETED_DIR) chunk += "/ (deleted)";
  // An inferred first letter is marked right after the name; the columns behind it stay.
  if (r.firstLetter == FIRST_LETTER_INFERRED) chunk += " (first letter inferred)";
  if (r.kind == ENTRY_DELETED_FILE) {
    const size_t width = DisplayWidth(std::string_view(chunk).substr(lineStart));
    chunk.append(width < kNameColumnWidth ? kNameColumnWidth - width : 0, ' ');
    char cluster[16];
    const auto [clusterEnd, error] = std::to_chars(cluster, cluster + sizeof cluster, r.startCluster);
    chunk += ' ';
    AppendPaddedLeft(chunk, std::string_view(r.sizeText, strnlen(r.sizeText, sizeof r.sizeText)), kSizeColumnWidth);
    chunk += "  ";
    AppendPaddedRight(chunk, ConditionWord(r), kChancesColumnWidth);
    chunk += "  ";
    AppendPaddedRight(chunk, std::string_view(cluster, error == std::errc() ? clusterEnd : cluster),
                      kClusterColumnWidth);
    chunk += "  ";
    const size_t modifiedAt = chunk.size();
    if (const auto modified = ReadRecordTimes(r).modified; modified) {
      const size_t at = chunk.size();
      modified->AppendIso8601(chunk);
      chunk[at + 10] = ' ';
    } else {
      chunk += '-';
    }
    if (content != nullptr) {
      const size_t width = chunk.size() - modifiedAt;
      chunk.append(width < kModifiedColumnWidth ? kModifiedColumnWidth - width : 0, ' ');
      chunk += "  ";
      AppendContentColumn(chunk, *content);
    }
    if (r.conditionReason != CONDITION_REASON_NONE) {
      chunk += "  (fair: ";
      AppendEscapedForTerminal(chunk, ConditionReasonText(r, claimants.PathOf(r.otherClaimant)));
      chunk += ')';
    }
  }
  chunk += '\n';
}

// Writes the records from index 1 on (the drive record is written by the caller), cut into
// blocks formatted side by side; returns the summary of what append listed, summed over
// the blocks. append(text, index, record, path) formats one record; path is walked only
// when withPaths.
template <typename AppendListed>
ScanSummary WriteRecordBlocks(const ScanRecords& records, const ScanWriting& writing, int32_t defaultPerBlock,
                              bool withPaths, const AppendListed& append, std::ostream& out) {
  const unsigned threads = writing.threads != 0 ? writing.threads : DefaultThreadCount();
  const RecordBlocks blocks(records, 1, writing.recordsPerBlock != 0 ? writing.recordsPerBlock : defaultPerBlock,
                            withPaths);
  // Each block counts into its own summary; they are summed once all are written.
  std::vector<ScanSummary> summaries(blocks.Count());
  const std::string noPath;
  const OrderedBlockWriter writer(
      threads, writing.blocksInFlight != 0 ? writing.blocksInFlight : kBlocksInFlightPerThread * threads,
      writing.partBytes != 0 ? writing.partBytes : kPartBytes);
  writer.Write(
      blocks.Count(),
      [&](size_t index, OrderedBlockWriter::Block& block) {
        // The chain of the record before the block, walked first, leaves the walk where a
        // walk from the first record would be.
        RecordPathWalk walk;
        for (const int32_t at : blocks.LeadIn(index)) {
          records.ForEach(at, at + 1, [&walk](int32_t i, const DeletedEntry& r) { walk.Visit(i, r); });
        }
        // Counted in a local and stored once: neighbouring blocks' summaries share cache
        // lines, and threads writing them record by record would slow each other down.
        ScanSummary summary;
        std::string& text = block.Text();
        records.ForEach(blocks.First(index), blocks.Last(index), [&](int32_t i, const DeletedEntry& r) {
          const std::string& path = withPaths ? walk.Visit(i, r) : noPath;
          if (!Listed(r)) return;
          summary.Add(r);
          append(text, i, r, path);
          // Records with very long paths: the block goes out in parts.
          block.WriteOutIfLarge();
        });
        summaries[index] = summary;
      },
      out);
  ScanSummary total;
  for (const ScanSummary& summary : summaries) total.AddRecordsOf(summary);
  return total;
}
}  // namespace

void ScanSummary::Add(const DeletedEntry& r) {
  if (!Listed(r)) return;
  if (r.kind == ENTRY_DELETED_DIR) ++deletedDirectories;
  if (r.kind != ENTRY_DELETED_FILE) return;
  ++deletedFiles;
  ++(r.condition == 0 ? good : fair);
  totalBytes += r.fileSize;
}

void ScanSummary::AddRecordsOf(const ScanSummary& other) {
  deletedFiles += other.deletedFiles;
  deletedDirectories += other.deletedDirectories;
  good += other.good;
  fair += other.fair;
  totalBytes += other.totalBytes;
}

namespace {
// Said only when the image ended before the volume its boot sector declares.
std::string PastEndSentence(const LostSearchCounts& search) {
  if (!search.searched || search.freeClustersPastEnd == 0) return {};
  return " The search for lost directory clusters stopped at the end of the image or device: " +
         std::to_string(search.freeClustersPastEnd) + " free cluster" + (search.freeClustersPastEnd == 1 ? " lies" : "s lie") +
         " past it.";
}
}  // namespace

std::string SummaryLine(const ScanSummary& s) {
  return std::to_string(s.deletedFiles) + " deleted file" + (s.deletedFiles == 1 ? "" : "s") + " (" +
         std::to_string(s.good) + " good, " + std::to_string(s.fair) + " fair, " + std::to_string(s.totalBytes) +
         " bytes) and " + std::to_string(s.deletedDirectories) + " deleted director" +
         (s.deletedDirectories == 1 ? "y" : "ies") + " listed; not listed: " +
         std::to_string(s.notListed.startClusterInUse) + " whose first cluster is in use again, " +
         std::to_string(s.notListed.judgedGarbage) + " judged garbage; " +
         std::to_string(s.notListed.unreadableDirectories) + " director" +
         (s.notListed.unreadableDirectories == 1 ? "y" : "ies") + " could not be read." + PastEndSentence(s.lostSearch);
}

void WriteScanJson(const ScanReport& report, std::ostream& out, const ScanWriting& writing) {
  std::string chunk;
  chunk += "{\"schema\": ";
  AppendJsonNumber(chunk, SCAN_JSON_SCHEMA);
  chunk += ", \"drive\": ";
  AppendJsonString(chunk, std::string(1, report.drive));
  chunk += ", \"fileSystem\": ";
  AppendJsonStringOrNull(chunk, report.fileSystem);
  chunk += ", \"recordCount\": ";
  AppendJsonSigned(chunk, report.recordCount);
  chunk += ", \"messages\": [";
  for (size_t i = 0; i < report.messages.size(); ++i) {
    if (i > 0) chunk += ", ";
    AppendJsonString(chunk, report.messages[i]);
  }
  chunk += "], \"records\": [";
  ScanSummary summary;
  if (!report.records.Empty() && !report.fileSystem.empty()) {
    // The drive record stands for the volume; the fixed records and the template's
    // values behind them are the scanner's bookkeeping and stay out.
    chunk += "\n  {\"index\": 0, \"depth\": 0, \"kind\": \"drive\", \"name\": ";
    AppendJsonString(chunk, std::string(1, report.drive) + ":");
    chunk +=
        ", \"path\": \"\", \"shortName\": null, \"attributes\": 0, \"startCluster\": 0, \"startSector\": null, "
        "\"fileSize\": 0, \"condition\": null, \"created\": null, \"modified\": null, \"accessed\": null";
    chunk += report.contents != nullptr ? ", \"content\": null}" : "}";
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.clear();
    const ClaimantPaths claimants(report.records);
    summary = WriteRecordBlocks(
        report.records, writing, kJsonRecordsPerBlock, true,
        [&claimants, &report](std::string& text, int32_t i, const DeletedEntry& r, const std::string& path) {
          text += ',';
          AppendRecord(text, i, r, path, claimants, report.contents);
        },
        out);
  }
  summary.notListed = report.notListed;
  summary.lostSearch = report.lostSearch;
  chunk += "],\n \"summary\": ";
  AppendSummary(chunk, summary);
  chunk += "}\n";
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

void WriteScanText(const ScanReport& report, std::ostream& out, const ScanWriting& writing) {
  out << "Drive " << report.drive << ":";
  if (!report.fileSystem.empty()) out << " (" << report.fileSystem << ")";
  out << "\n";
  if (report.records.Empty() || report.fileSystem.empty()) return;
  char columns[128];
  if (report.contents != nullptr) {
    std::snprintf(columns, sizeof columns, "%-*s %12s  %-16s  %-13s  %-*s  %s\n", static_cast<int>(kNameColumnWidth),
                  "Name", "Size", "Recovery Chances", "Start Cluster", static_cast<int>(kModifiedColumnWidth), "Modified",
                  "Content");
  } else {
    std::snprintf(columns, sizeof columns, "%-*s %12s  %-16s  %-13s  %s\n", static_cast<int>(kNameColumnWidth), "Name",
                  "Size", "Recovery Chances", "Start Cluster", "Modified");
  }
  out << columns;
  const ClaimantPaths claimants(report.records);
  ScanSummary summary = WriteRecordBlocks(
      report.records, writing, kTextRecordsPerBlock, false,
      [&claimants, &report](std::string& text, int32_t i, const DeletedEntry& r, const std::string&) {
        AppendTextLine(text, r, claimants, ContentOf(report.contents, i));
      },
      out);
  summary.notListed = report.notListed;
  summary.lostSearch = report.lostSearch;
  const std::string closing = SummaryLine(summary) + '\n';
  out.write(closing.data(), static_cast<std::streamsize>(closing.size()));
}
