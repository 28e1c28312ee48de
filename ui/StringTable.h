#pragma once

#include <QString>

#include <cstdint>
#include <map>

// The string resources by id. A command's string is "prompt\ntooltip": the status bar
// shows the prompt, the tooltip the part after the line feed.
class StringTable {
 public:
  // The table of the program's resources.
  static const StringTable& Program();
  // A table from JSON text of the form {"strings": {"id": "text", ...}}.
  static StringTable FromJson(const QByteArray& json);

  // The whole string, or "" when there is none.
  QString Text(uint32_t id) const;
  QString Prompt(uint32_t id) const;
  QString Tooltip(uint32_t id) const;
  bool Has(uint32_t id) const { return m_strings.count(id) != 0; }

 private:
  std::map<uint32_t, QString> m_strings;
};
