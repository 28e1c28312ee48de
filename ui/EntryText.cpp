#include "ui/EntryText.h"

#include <QTextDocument>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/TextEscape.h"
#include "scan/ConditionReason.h"
#include "scan/RecordPaths.h"

namespace {
std::string Bounded(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

QString EntryText::Name(const DeletedEntry& record) {
  return QString::fromStdString(EscapeControlCharacters(Bounded(record.name, sizeof record.name)));
}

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
