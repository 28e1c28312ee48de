#pragma once

#include <QString>

#include <functional>

#include "ui/CommandTarget.h"
#include "document/DezUzerDoc.h"

// The document's link of the command chain: the drive commands, "Contents" and the
// "Find long filenames" switch with its check mark.
class CDocumentCommands : public CommandTarget {
 public:
  using HelpOpener = std::function<void(const QString& file)>;

  // openHelp asks the desktop to open a file; empty: the desktop's default handler.
  CDocumentCommands(CDezUzerDoc& document, HelpOpener openHelp = {});

  bool HasCommandHandler(uint32_t id) const override;
  void OnCommand(uint32_t id) override;
  void OnUpdateCommand(uint32_t id, CommandState& state) const override;

  // The help file, looked for relative to the current directory.
  static QString HelpFile() { return "Salvexa-Vantro.hlp"; }

 private:
  CDezUzerDoc& m_document;
  HelpOpener m_openHelp;
};
