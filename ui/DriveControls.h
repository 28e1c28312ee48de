#pragma once

#include <QString>

#include <functional>
#include <vector>

class CommandRouter;
class QAction;
class QMenu;
class QToolBar;
class QWidget;

// The frame's drive buttons (after the undelete button, with their gaps) and the
// "Scan drive x:" items at the end of the "&Recover" menu, one per scannable drive of the
// installed drive table. Rebuild() replaces them all when the table changed (an image
// opened, a device plugged in or taken away). Prompts and tooltips carry each drive's
// description.
class CDriveControls {
 public:
  static constexpr int kFirstGap = 20;
  static constexpr int kDriveGap = 9;

  CDriveControls(QToolBar* toolBar, QMenu* recoverMenu, CommandRouter& router);

  void Rebuild();
  // Run around each drive button's and item's command: before it (the drive may be made
  // readable) and after it (a refused scan may be followed up).
  std::function<void(char letter)> beforeCommand;
  std::function<void(char letter)> afterCommand;
  // The letters of the scannable drives, in alphabetical order.
  const QString& letters() const { return m_strDriveLetters; }

 private:
  int FindDrives();
  void Clear();
  void AddGap(int width);
  void BindDrive(QAction* action, QChar letter);

  QToolBar* m_pToolBar;
  QMenu* m_pRecoverMenu;
  CommandRouter& m_router;
  QString m_strDriveLetters;
  std::vector<QAction*> m_actions;  // the buttons, the gaps and the menu items made
};
