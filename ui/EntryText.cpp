/*
 * Converts record fields to display strings, bounding the fixed-size text fields before escaping
 * them.
 */
#include "ui/EntryText.h"

#include <QTextDocument>

#include <cstring>
#include <string>

#include "platform/TextEscape.h"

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
