#include "ui/NameFilter.h"

NameFilter::NameFilter(const QString& text) : m_strText(text.trimmed()) {
  m_bWildcard = m_strText.contains('*') || m_strText.contains('?');
  if (m_bWildcard) {
    // The conversion anchors the pattern at both ends: "*.jpg" is a whole name.
    m_pattern = QRegularExpression(QRegularExpression::wildcardToRegularExpression(m_strText),
                                   QRegularExpression::CaseInsensitiveOption);
  }
}

bool NameFilter::Matches(const QString& name) const {
  if (m_strText.isEmpty()) return true;
  if (m_bWildcard) return m_pattern.isValid() && m_pattern.match(name).hasMatch();
  return name.contains(m_strText, Qt::CaseInsensitive);
}
