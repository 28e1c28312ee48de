/*
 * Reads key and command pairs from a JSON array and answers lookups by command. Entries keep the
 * order of the array, and several keys may send the same command, so one lookup can return more
 * than one key.
 */
#include "ui/AcceleratorTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "ui/ResourceFile.h"

AcceleratorTable AcceleratorTable::MainAccelerators() {
  return FromJson(QJsonDocument(ResourceFile::ReadJson(":/menus.json")).toJson(), "accelerators128");
}

// JSON that does not parse, or that has no array under the key, gives an empty table.
AcceleratorTable AcceleratorTable::FromJson(const QByteArray& json, const QString& key) {
  AcceleratorTable table;
  for (const QJsonValue& value : QJsonDocument::fromJson(json).object().value(key).toArray()) {
    const QJsonObject entry = value.toObject();
    const QKeySequence sequence(entry.value("key").toString(), QKeySequence::PortableText);
    // Key text that is missing or empty drops the entry, whereas a missing command is kept as 0.
    if (sequence.isEmpty()) continue;
    table.m_entries.push_back({sequence, static_cast<uint32_t>(entry.value("command").toInteger(0))});
  }
  return table;
}

QList<QKeySequence> AcceleratorTable::KeysOf(uint32_t command) const {
  QList<QKeySequence> keys;
  for (const Accelerator& entry : m_entries) {
    if (entry.command == command) keys.append(entry.key);
  }
  return keys;
}

std::vector<uint32_t> AcceleratorTable::Commands() const {
  std::vector<uint32_t> commands;
  for (const Accelerator& entry : m_entries) {
    if (std::find(commands.begin(), commands.end(), entry.command) == commands.end()) {
      commands.push_back(entry.command);
    }
  }
  return commands;
}
