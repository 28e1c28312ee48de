#include "ui/DocumentCommands.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "ui/CommandIds.h"
#include "ui/ScanWatch.h"

CDocumentCommands::CDocumentCommands(CDezUzerDoc& document, HelpOpener openHelp)
    : m_document(document), m_openHelp(std::move(openHelp)) {
  if (!m_openHelp) {
    // A failure is not reported: a missing help file shows nothing, not even a desktop's
    // own complaint.
    m_openHelp = [](const QString& file) {
      const QString path = QDir::current().absoluteFilePath(file);
      if (QFileInfo::exists(path)) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
  }
}

void CDocumentCommands::SetScanWatch(ScanWatch* watch, std::function<void(bool stopped)> scanEnded) {
  m_pScanWatch = watch;
  m_scanEnded = std::move(scanEnded);
}

bool CDocumentCommands::HasCommandHandler(uint32_t id) const {
  return (id >= ID_DRIVE_A && id <= ID_DRIVE_Z) || id == ID_HELP_CONTENTS || id == ID_FIND_LONG_NAMES ||
         id == ID_SEARCH_LOST_CLUSTERS;
}

void CDocumentCommands::OnCommand(uint32_t id) {
  if (id >= ID_DRIVE_A && id <= ID_DRIVE_Z) {
    // No second scan inside a running one (its events are let through meanwhile).
    if (m_pScanWatch != nullptr && m_pScanWatch->scanning()) return;
    if (m_pScanWatch != nullptr) m_pScanWatch->Begin();
    m_document.OnDriveCommand(id);
    if (m_pScanWatch != nullptr) {
      m_pScanWatch->End();
      if (m_scanEnded) m_scanEnded(m_pScanWatch->stopRequested());
    }
  } else if (id == ID_HELP_CONTENTS) {
    m_openHelp(HelpFile());
  } else if (id == ID_FIND_LONG_NAMES) {
    // Affects the next scan and the next fill of the list; what is shown stays.
    m_document.findLongNames = m_document.findLongNames != 0 ? 0 : 1;
  } else if (id == ID_SEARCH_LOST_CLUSTERS) {
    // Like the long names: the next scan searches, what is shown stays.
    m_document.searchLostClusters = m_document.searchLostClusters != 0 ? 0 : 1;
  }
}

void CDocumentCommands::OnUpdateCommand(uint32_t id, CommandState& state) const {
  if (id == ID_FIND_LONG_NAMES) state.checked = m_document.findLongNames != 0;
  if (id == ID_SEARCH_LOST_CLUSTERS) state.checked = m_document.searchLostClusters != 0;
}
