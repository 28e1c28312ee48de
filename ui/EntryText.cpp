#include "ui/EntryText.h"

#include <QLocale>
#include <QTextDocument>

#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "format/DirectoryEntry.h"
#include "format/LittleEndian.h"
#include "platform/TextEscape.h"
#include "scan/ConditionReason.h"
#include "scan/RecordPaths.h"

namespace {
// A field filled to its last byte has no terminator. strnlen stops at the field's size, so the
// copy never runs into the next member.
std::string Bounded(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

QString EntryText::Name(const DeletedEntry& record) {
  return QString::fromStdString(EscapeControlCharacters(Bounded(record.name, sizeof record.name)));
}

// Escapes the already readable name a second time, now for markup.
QString EntryText::NameTooltip(const DeletedEntry& record) { return Qt::convertFromPlainText(Name(record)); }

QString EntryText::Size(const DeletedEntry& record) {
  return QString::fromStdString(EscapeControlCharacters(Bounded(record.sizeText, sizeof record.sizeText)));
}

QString EntryText::Chances(const DeletedEntry& record) { return record.condition == 0 ? "good" : "fair"; }

QString EntryText::StartCluster(const DeletedEntry& record) { return QString::number(record.startCluster); }

QString EntryText::StatusPrompt(const CDeletedEntryArray& entries, int32_t index) {
  if (index <= 0 || index >= entries.GetSize()) return {};
  const DeletedEntry& record = entries[index];
  std::string prompt;
  if (record.conditionReason != CONDITION_REASON_NONE) {
    prompt = "Fair: " + ConditionReasonText(record, RecordPathOf(entries, record.otherClaimant)) + ".";
  }
  if (const std::string_view letter = FirstLetterText(record); !letter.empty()) {
    if (!prompt.empty()) prompt += ' ';
    prompt += static_cast<char>(std::toupper(static_cast<unsigned char>(letter.front())));
    prompt += letter.substr(1);
    prompt += '.';
  }
  return QString::fromStdString(EscapeControlCharacters(prompt));
}

namespace {
struct StoredTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The write date and time of the raw entry; nullopt where the date is 0 or not a date.
std::optional<StoredTime> WriteTime(const DeletedEntry& record) {
  const std::span<const uint8_t> entry(record.rawEntry, sizeof record.rawEntry);
  const uint16_t date = le16(entry, DIR_WRITE_DATE);
  const uint16_t time = le16(entry, DIR_WRITE_TIME);
  StoredTime stored;
  stored.year = 1980 + (date >> 9);
  stored.month = (date >> 5) & 0x0F;
  stored.day = date & 0x1F;
  stored.hour = time >> 11;
  stored.minute = (time >> 5) & 0x3F;
  stored.second = (time & 0x1F) * 2;
  if (date == 0 || stored.month < 1 || stored.month > 12 || stored.day < 1 || stored.day > 31) return std::nullopt;
  if (stored.hour > 23 || stored.minute > 59 || stored.second > 59) return std::nullopt;
  return stored;
}
// The user's locale with its thousands separators, also where it would leave them out
// (the C locale does).
QLocale Grouping() {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale;
}
}  // namespace

QString EntryText::SizeInKilobytes(const DeletedEntry& record) {
  const qulonglong kilobytes = (static_cast<qulonglong>(record.fileSize) + 1023U) / 1024U;
  return Grouping().toString(kilobytes) + " KB";
}

QString EntryText::SizeTooltip(const DeletedEntry& record) {
  return Grouping().toString(static_cast<qulonglong>(record.fileSize)) + (record.fileSize == 1 ? " byte" : " bytes");
}

QString EntryText::Modified(const DeletedEntry& record) {
  const std::optional<StoredTime> time = WriteTime(record);
  if (!time) return {};
  return QString::asprintf("%04d-%02d-%02d %02d:%02d", time->year, time->month, time->day, time->hour, time->minute);
}

qint64 EntryText::ModifiedKey(const DeletedEntry& record) {
  const std::optional<StoredTime> time = WriteTime(record);
  if (!time) return 0;
  return ((((static_cast<qint64>(time->year) * 13 + time->month) * 32 + time->day) * 24 + time->hour) * 60 +
          time->minute) * 60 + time->second;
}
