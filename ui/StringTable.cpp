/*
 * Parses the string resource into a map from numeric id to text and answers lookups from it. An
 * unknown id gives an empty string, and so does the tooltip of a text without a line feed.
 */
#include "ui/StringTable.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "ui/ResourceFile.h"

const StringTable& StringTable::Program() {
  // A function-local static: the first call loads the table and later calls return the same
  // object.
  static const StringTable table = [] {
    const QJsonObject root = ResourceFile::ReadJson(":/strings.json");
    return FromJson(QJsonDocument(root).toJson());
  }();
  return table;
}

StringTable StringTable::FromJson(const QByteArray& json) {
  StringTable table;
  const QJsonObject strings = QJsonDocument::fromJson(json).object().value("strings").toObject();
  for (auto it = strings.begin(); it != strings.end(); ++it) {
    bool isNumber = false;
    const uint32_t id = it.key().toUInt(&isNumber);
    // Keys such as "abc" or "-1" fail toUInt and are skipped.
    if (isNumber && it.value().isString()) table.m_strings[id] = it.value().toString();
  }
  return table;
}

QString StringTable::Text(uint32_t id) const {
  const auto found = m_strings.find(id);
  return found == m_strings.end() ? QString() : found->second;
}

QString StringTable::Prompt(uint32_t id) const {
  const QString text = Text(id);
  return text.section('\n', 0, 0);
}

QString StringTable::Tooltip(uint32_t id) const {
  const QString text = Text(id);
  const qsizetype lineFeed = text.indexOf('\n');
  return lineFeed < 0 ? QString() : text.mid(lineFeed + 1);
}
