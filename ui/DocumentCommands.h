#pragma once

#include <QString>

#include <functional>

#include "ui/CommandTarget.h"
#include "document/DezUzerDoc.h"

// The document's link of the command chain: the drive commands, "Contents" and the
// "Find long filenames" switch with its check mark.
class ScanWatch;

class CDocumentCommands : public CommandTarget {
 public:
  using HelpOpener = std::function<void(const QString& file)>;

  // openHelp asks the desktop to open a file; empty: the desktop's default handler.
  CDocumentCommands(CDezUzerDoc& document, HelpOpener openHelp = {});

  // A watch to run drive commands under (their scan can then be stopped), and what to do
  // when a scan is over; stopped tells that it was asked to stop.
  void SetScanWatch(ScanWatch* watch, std::function<void(bool stopped)> scanEnded);

  bool HasCommandHandler(uint32_t id) const override;
  void OnCommand(uint32_t id) override;
  void OnUpdateCommand(uint32_t id, CommandState& state) const override;

  // The help file, looked for relative to the current directory.
  static QString HelpFile() { return "Salvexa-Vantro.hlp"; }

 private:
  CDezUzerDoc& m_document;
  HelpOpener m_openHelp;
  ScanWatch* m_pScanWatch = nullptr;
  std::function<void(bool stopped)> m_scanEnded;
};
