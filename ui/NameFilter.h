#pragma once

#include <QRegularExpression>
#include <QString>

// What the list's filter box asks for: rows whose shown name holds the text, case not
// regarded; a text with "*" or "?" is a wildcard pattern for the whole name ("*.jpg").
// An empty text matches every name.
class NameFilter {
 public:
  explicit NameFilter(const QString& text = {});

  bool IsEmpty() const { return m_strText.isEmpty(); }
  bool Matches(const QString& name) const;

 private:
  QString m_strText;
  QRegularExpression m_pattern;  // valid only for a wildcard text
  bool m_bWildcard = false;
};
