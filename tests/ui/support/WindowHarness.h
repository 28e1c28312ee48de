#pragma once

#include <QString>

#include <string>
#include <vector>

#include "tests/support/DocumentDoubles.h"
#include "ui/DezUzerApp.h"

class CDaoListView;
class CDaoTreeView;
class CMainFrame;
class QAction;

// The whole application on the offscreen platform, with the drive table built from
// driveArguments (as the program's command line), message boxes, help and About
// recorded instead of shown, and no splash wait.
class WindowHarness {
 public:
  explicit WindowHarness(const std::vector<std::string>& driveArguments, uint32_t platformId = 1);
  ~WindowHarness();
  WindowHarness(const WindowHarness&) = delete;
  WindowHarness& operator=(const WindowHarness&) = delete;

  bool started() const { return m_started; }
  CDezUzerApp& app() { return m_app; }
  CDezUzerDoc& document() { return *m_app.document(); }
  CMainFrame& frame() { return *m_app.mainFrame(); }
  CDaoTreeView& tree();
  CDaoListView& list();
  // Sends a drive command as the toolbar does.
  void Scan(char letter);
  // The menu item (not a toolbar button) bound to a command, or null.
  QAction* MenuAction(uint32_t command);

  std::vector<ShownMessage> messages;
  std::vector<QString> helpOpened;
  int aboutShown = 0;

 private:
  CDezUzerApp m_app;
  bool m_started = false;
};
