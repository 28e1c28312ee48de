#include "tests/ui/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "platform/InstalledDriveTable.h"
#include "ui/CommandRouter.h"
#include "ui/MainFrame.h"

namespace {
// The callbacks keep a reference to a harness still under construction, so they must not run
// before its members exist.
AppSetup RecordingSetup(WindowHarness& harness, uint32_t platformId) {
  AppSetup setup;
  setup.platformId = [platformId] { return platformId; };
  setup.showSplash = false;
  setup.showMessage = [&harness](QWidget*, const std::string& text, MessageIcon icon) {
    harness.messages.push_back({text, icon});
  };
  setup.openHelp = [&harness](const QString& file) { harness.helpOpened.push_back(file); };
  setup.showAbout = [&harness](QWidget*) { ++harness.aboutShown; };
  return setup;
}

bool InstallDrives(const std::vector<std::string>& arguments) {
  const DriveTableResult table = SetUpDriveTable(arguments);
  for (const std::string& error : table.errors) ADD_FAILURE() << "drive table: " << error;
  return table.errors.empty();
}
}  // namespace

WindowHarness::WindowHarness(const std::vector<std::string>& driveArguments, uint32_t platformId)
    : m_app(RecordingSetup(*this, platformId)) {
  if (!InstallDrives(driveArguments)) return;
  m_started = m_app.InitInstance();
  if (!m_started) return;
  frame().resize(900, 480);
  // m_started stays true here, but the window is neither activated nor awaited.
  if (document().platformOk == 0) return;  // the window is on its way out
  QApplication::setActiveWindow(&frame());
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame()));
}

WindowHarness::~WindowHarness() {
  // Leaves the next test an empty drive table.
  InstallDriveTable(DriveTable());
}

CDaoTreeView& WindowHarness::tree() { return *frame().treeView(); }
CDaoListView& WindowHarness::list() { return *frame().listView(); }

void WindowHarness::Scan(char letter) {
  // Needs an upper-case letter: 'C' gives ID_DRIVE_A + 2.
  EXPECT_TRUE(m_app.router()->Route(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A')));
}

QAction* WindowHarness::MenuAction(uint32_t command) {
  for (QAction* action : m_app.router()->ActionsOf(command)) {
    // Of the command's actions, takes the first whose parent is a menu.
    if (qobject_cast<QMenu*>(action->parent()) != nullptr) return action;
  }
  return nullptr;
}
