// The application window as a user meets it: start-up, the toolbar and menus from the
// drive table, the tree and list after a scan of a real mtools-made volume, navigation,
// selection, command enabling, keyboard and the "Find long filenames" switch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "platform/DriveDescription.h"
#include "platform/InstalledDriveTable.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/ExplorerImage.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DirectoryTreeView.h"
#include "ui/MainFrame.h"

namespace {

// Platform id passed to the harness in place of its default, 1.
constexpr uint32_t kWindowsNt = 2;

// One tree item as text: "name image/selected #record", children indented below.
void DescribeTree(const QTreeWidgetItem* item, int level, std::vector<std::string>& lines) {
  // A directory on level 1 with images 3 and 0 and record 2 becomes "  KEEP 3/0 #2". A role that
  // was not set reads as 0.
  lines.push_back(std::string(static_cast<size_t>(level) * 2, ' ') + item->text(0).toStdString() + " " +
                  std::to_string(item->data(0, CDaoTreeView::kImageRole).toInt()) + "/" +
                  std::to_string(item->data(0, CDaoTreeView::kSelectedImageRole).toInt()) + " #" +
                  std::to_string(item->data(0, CDaoTreeView::kRecordRole).toInt()));
  // Parents come before their children, and collapsed branches are included, so the result does
  // not depend on what is expanded.
  for (int child = 0; child < item->childCount(); ++child) DescribeTree(item->child(child), level + 1, lines);
}

// Walks the top-level items instead of starting at the root item, so a second root left over from
// an earlier scan would appear as an extra line.
std::vector<std::string> TreeLines(const CDaoTreeView& tree) {
  std::vector<std::string> lines;
  for (int top = 0; top < tree.topLevelItemCount(); ++top) DescribeTree(tree.topLevelItem(top), 0, lines);
  return lines;
}

// The list's rows as "name|size (size tooltip)|chances|cluster|modified image #record".
std::vector<std::string> ListLines(const CDaoListView& list) {
  std::vector<std::string> lines;
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = list.topLevelItem(row);
    std::string line;
    for (int column = 0; column < list.columnCount(); ++column) {
      line += (column == 0 ? "" : "|") + item->text(column).toStdString();
      if (column == CDaoListView::kSizeColumn && !item->toolTip(column).isEmpty()) {
        line += " (" + item->toolTip(column).toStdString() + ")";
      }
    }
    line += " " + std::to_string(item->data(0, CDaoListView::kImageRole).toInt()) + " #" +
            std::to_string(item->data(0, CDaoListView::kRecordRole).toInt());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> HeaderTitles(const CDaoListView& list) {
  std::vector<std::string> titles;
  for (int column = 0; column < list.columnCount(); ++column) {
    titles.push_back(list.headerItem()->text(column).toStdString());
  }
  return titles;
}

// The expected width is measured with the header's own font at run time, because the advance of a
// title depends on the font in use. The 15 pixels are added to that advance.
int TitleWidth(const CDaoListView& list, const char* title) {
  return QFontMetrics(list.header()->font()).horizontalAdvance(title) + 15;
}

// Searches the whole tree, nested items included. The root is left out, so asking for its record
// number 0 does not return it, and an unknown record gives null.
QTreeWidgetItem* TreeItemOf(CDaoTreeView& tree, int record) {
  for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
    if ((*it)->data(0, CDaoTreeView::kRecordRole).toInt() == record && (*it) != tree.rootItem()) return *it;
  }
  return nullptr;
}

// Finds a row by record, not by position. It sees just the directory shown at the moment and
// returns null for records of other directories, so rows are looked up again after each move.
QTreeWidgetItem* ListRowOf(CDaoListView& list, int record) {
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    if (list.topLevelItem(row)->data(0, CDaoListView::kRecordRole).toInt() == record) return list.topLevelItem(row);
  }
  return nullptr;
}

// Double-clicks a point of a row's cell: dx pixels from the cell's left edge.
void DoubleClickCell(CDaoListView& list, QTreeWidgetItem* row, int column, int dx) {
  // The row gives the height and the header gives the column's left edge, both in viewport
  // coordinates, which are what the mouse event needs. The offset dx then picks the spot inside
  // the cell.
  const QRect cell = list.visualItemRect(row);
  const int left = list.header()->sectionViewportPosition(column);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(left + dx, cell.center().y()));
}

// Each test gets a fresh volume and a fresh window, so switches and selections do not carry over.
// The directory is declared before the harness and therefore outlives it, which keeps the image
// file in place while the window exists.
class ExplorerWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string image;
    ASSERT_TRUE(MakeExplorerImage(dir.path().string(), &image));
    // Attaches the image as drive C in the same form as on the command line, letter, equals sign
    // and path.
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{"C=" + image});
    ASSERT_TRUE(harness->started());
  }
  void TearDown() override { harness.reset(); }

  TempDir dir;
  std::unique_ptr<WindowHarness> harness;
};

TEST_F(ExplorerWindowTest, StartsWithTheCaptionAnEmptyTreeAndTheColumnHeaders) {
  EXPECT_EQ(harness->frame().windowTitle().toStdString(), "Please choose a drive - Salvexa Vantro");
  EXPECT_EQ(harness->tree().topLevelItemCount(), 0);
  const CDaoListView& list = harness->list();
  EXPECT_EQ(HeaderTitles(list), (std::vector<std::string>{"Name", "Size", "Recovery Chances", "Start Cluster", "Modified"}));
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_EQ(list.columnWidth(0), TitleWidth(list, "Name"));
  EXPECT_EQ(list.columnWidth(2), TitleWidth(list, "Recovery Chances"));
  EXPECT_TRUE(harness->messages.empty());
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(), "Ready");
  EXPECT_EQ(harness->frame().splitter()->sizes().front(), CMainFrame::kTreeWidth);
  EXPECT_EQ(harness->frame().ActiveView(), static_cast<CommandTarget*>(&harness->list()));
}

TEST_F(ExplorerWindowTest, DriveCommandFillsTreeAndListFromTheRecords) {
  harness->Scan('C');
  EXPECT_TRUE(harness->messages.empty());
  EXPECT_EQ(harness->frame().windowTitle().toStdString(), "Drive C - Salvexa Vantro");
  EXPECT_EQ(TreeLines(harness->tree()), (std::vector<std::string>{
                                            "C: (Directories that contain deleted files) 1/1 #0",
                                            "  KEEP 3/0 #2",
                                            "    INNER 3/0 #4",
                                            "  #RASH 4/5 #6",
                                        }));
  // Only the root is expanded after a rebuild.
  EXPECT_TRUE(harness->tree().rootItem()->isExpanded());
  EXPECT_FALSE(TreeItemOf(harness->tree(), 2)->isExpanded());
  EXPECT_EQ(ListLines(harness->list()), (std::vector<std::string>{
                                            "Report 2001.txt|2 KB (1,234 bytes)|good|2|2024-05-17 12:34 2 #1",
                                            "KEEP|||| 3 #2",
                                            "#RASH|||| 4 #6",
                                        }));
  EXPECT_EQ(harness->list().columnWidth(0), 190);
  EXPECT_EQ(harness->list().columnWidth(1), 70);
  EXPECT_EQ(harness->list().columnWidth(3), TitleWidth(harness->list(), "Start Cluster"));
}

TEST_F(ExplorerWindowTest, SelectingTreeItemsShowsTheirEntries) {
  harness->Scan('C');
  CDaoTreeView& tree = harness->tree();
  CDaoListView& list = harness->list();
  // Right after a scan the root leaves the list as it is, even when it shows another
  // directory.
  list.ShowDirectory(2);
  tree.setCurrentItem(tree.rootItem());
  EXPECT_EQ(list.FirstRowRecord(), 3);
  EXPECT_FALSE(tree.directoryShown());

  tree.setCurrentItem(TreeItemOf(tree, 6));
  EXPECT_TRUE(tree.directoryShown());
  EXPECT_EQ(ListLines(list), std::vector<std::string>{"#.TXT|1 KB (6 bytes)|good|18|2024-05-17 12:34 2 #7"});

  tree.setCurrentItem(TreeItemOf(tree, 4));
  EXPECT_EQ(ListLines(list), std::vector<std::string>{"#ONE.BIN|3 KB (3,000 bytes)|good|11|2024-05-17 12:34 2 #5"});

  tree.setCurrentItem(tree.rootItem());
  EXPECT_EQ(list.FirstRowRecord(), 1);
  EXPECT_EQ(list.topLevelItemCount(), 3);

  // A new scan forgets that a directory was shown.
  harness->Scan('C');
  EXPECT_FALSE(tree.directoryShown());
}

TEST_F(ExplorerWindowTest, DoubleClickOnADirectoryLabelMovesIntoIt) {
  harness->Scan('C');
  CDaoTreeView& tree = harness->tree();
  CDaoListView& list = harness->list();
  DoubleClickCell(list, ListRowOf(list, 2), 0, 30);
  EXPECT_EQ(ListLines(list), (std::vector<std::string>{"Old letter.txt|2 KB (1,234 bytes)|good|7|2024-05-17 12:34 2 #3", "INNER|||| 3 #4"}));
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(tree.currentItem()->data(0, CDaoTreeView::kRecordRole).toInt(), 2);
  EXPECT_TRUE(tree.currentItem()->isExpanded()) << "KEEP has a child, so it is expanded";

  // Elsewhere in a directory row, on a file row or below the last row: nothing.
  DoubleClickCell(list, ListRowOf(list, 4), 2, 5);
  EXPECT_EQ(list.FirstRowRecord(), 3);
  DoubleClickCell(list, ListRowOf(list, 3), 0, 30);
  EXPECT_EQ(list.FirstRowRecord(), 3);
  const QRect last = list.visualItemRect(ListRowOf(list, 4));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, last.bottom() + 40));
  EXPECT_EQ(list.FirstRowRecord(), 3);

  DoubleClickCell(list, ListRowOf(list, 4), 0, 30);
  EXPECT_EQ(ListLines(list), std::vector<std::string>{"#ONE.BIN|3 KB (3,000 bytes)|good|11|2024-05-17 12:34 2 #5"});
  EXPECT_EQ(tree.currentItem()->data(0, CDaoTreeView::kRecordRole).toInt(), 4);
}

TEST_F(ExplorerWindowTest, EnterOnADirectoryRowMovesIntoItWithoutAMouse) {
  harness->Scan('C');
  CDaoListView& list = harness->list();
  list.setFocus();
  list.setCurrentItem(ListRowOf(list, 1));
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(list.FirstRowRecord(), 1) << "a file row stays";
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(ListLines(list), (std::vector<std::string>{"Old letter.txt|2 KB (1,234 bytes)|good|7|2024-05-17 12:34 2 #3", "INNER|||| 3 #4"}));
  EXPECT_EQ(harness->tree().currentItem()->data(0, CDaoTreeView::kRecordRole).toInt(), 2);
}

TEST_F(ExplorerWindowTest, AltAndAMnemonicOpenAMenu) {
  // Alt+R matches the ampersand in "&Recover". The accessible name checked below is the same title
  // without the ampersand.
  QTest::keyClick(&harness->frame(), Qt::Key_R, Qt::AltModifier);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->accessibleName().toStdString(), "Recover");
  // Closes the popup again, so that it is not still open when the window is torn down.
  QTest::keyClick(popup, Qt::Key_Escape);
}

TEST_F(ExplorerWindowTest, EveryControlThatTakesFocusHasAnAccessibleName) {
  harness->Scan('C');
  QList<QWidget*> widgets = harness->frame().findChildren<QWidget*>();
  // findChildren returns descendants only, so the frame itself is added by hand.
  widgets.push_back(&harness->frame());
  int named = 0;
  for (QWidget* widget : widgets) {
    // Buttons, menu bars and menus count as controls even when their focus policy is NoFocus,
    // since users still operate them. Scroll bars are left out in the next step.
    const bool control = widget->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<QMenuBar*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr;
    if (!control || qobject_cast<QScrollBar*>(widget) != nullptr) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << widget->metaObject()->className();
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " in "
        << (widget->parentWidget() ? widget->parentWidget()->metaObject()->className() : "");
    ++named;
  }
  // Guards against a pass without content: if the search or the filter matched next to nothing,
  // the loop would have checked nothing.
  EXPECT_GT(named, 8);
}

TEST_F(ExplorerWindowTest, SelectAllSelectsDirectoryRowsToo) {
  harness->Scan('C');
  ASSERT_TRUE(harness->app().router()->Route(ID_SELECT_ALL));
  // Records 2 and 6 are directories, so the selection is not limited to files. The records come in
  // row order.
  EXPECT_EQ(harness->list().SelectedRecords(), (std::vector<int32_t>{1, 2, 6}));
}

// Follows a recovery from the selected row to the bytes on disk, with the destination dialog
// replaced by a function that writes its answer into the document.
TEST_F(ExplorerWindowTest, UndeleteRecoversTheSelectedRowsIntoTheChosenDirectory) {
  harness->Scan('C');
  CDaoListView& list = harness->list();
  const std::filesystem::path saved = dir / "saved";
  std::filesystem::create_directory(saved);
  int asked = 0;
  // The function refers to local variables of this test, so it may run only while the test body
  // does.
  list.SetDestinationChooser([&] {
    ++asked;
    // The host path is given as a path on drive Z with backslashes: /tmp/x/saved becomes
    // Z:\tmp\x\saved.
    const std::string path = "Z:" + saved.string();
    std::string windowsPath = path;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    // snprintf keeps within the document's fixed buffer and always ends the text with a zero,
    // cutting a path that is too long.
    std::snprintf(harness->document().destinationPath, DESTINATION_PATH_SIZE, "%s", windowsPath.c_str());
    // Zero means that the user confirmed the choice.
    harness->document().destinationCancelled = 0;
  });
  ListRowOf(list, 1)->setSelected(true);
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(asked, 1);
  // Both the next check and the failure text further down call back(), which needs at least one
  // message.
  ASSERT_FALSE(harness->messages.empty());
  EXPECT_EQ(harness->messages.back().icon, MessageIcon::kInformation);
  const std::filesystem::path recovered = saved / "Report 2001.txt";
  ASSERT_TRUE(std::filesystem::exists(recovered)) << harness->messages.back().text;
  std::ifstream in(recovered, std::ios::binary);
  // The extra parentheses keep the compiler from reading the line as a function declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream original(dir / "report.bin", std::ios::binary);
  const std::vector<char> expected((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
  // Checked in addition to the comparison: two files that could not be opened would both read as
  // empty and compare equal.
  EXPECT_EQ(bytes.size(), 1234u);
  EXPECT_EQ(bytes, expected);
  // The list is filled again afterwards, with the same directory.
  EXPECT_EQ(list.FirstRowRecord(), 1);
}

TEST_F(ExplorerWindowTest, SeveralRowsCanBeSelectedWithControl) {
  harness->Scan('C');
  CDaoListView& list = harness->list();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(ListRowOf(list, 1)).center());
  // A plain click would replace the selection; with Control held the second row is added to the
  // first. Record 2 between them stays unselected.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list.visualItemRect(ListRowOf(list, 6)).center());
  EXPECT_EQ(list.SelectedRecords(), (std::vector<int32_t>{1, 6}));
}

TEST_F(ExplorerWindowTest, ListCommandsAreDisabledWhileTheTreeIsActive) {
  harness->Scan('C');
  const std::vector<uint32_t> listCommands = {ID_RECOVER_SELECTED, ID_UNDELETE, ID_SELECT_ALL};
  // Collects the state of each action bound to the command, since a menu item and a toolbar button
  // for one command must change together.
  const auto enabled = [this](uint32_t command) {
    std::vector<bool> states;
    for (QAction* action : harness->app().router()->ActionsOf(command)) states.push_back(action->isEnabled());
    return states;
  };
  for (uint32_t command : listCommands) {
    // Without a bound action the loops over the states would pass without testing anything.
    EXPECT_FALSE(enabled(command).empty()) << command;
    for (bool state : enabled(command)) EXPECT_TRUE(state) << command;
  }
  CDaoTreeView& tree = harness->tree();
  // The click alone must refresh the actions; the test does not call UpdateActions. Choosing the
  // root right after a scan also leaves the list filled, so row 1 is still there for the click
  // that follows.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(tree.rootItem()).center());
  EXPECT_EQ(harness->frame().ActiveView(), static_cast<CommandTarget*>(&tree));
  for (uint32_t command : listCommands) {
    for (bool state : enabled(command)) EXPECT_FALSE(state) << command;
  }
  EXPECT_FALSE(harness->app().router()->Route(ID_SELECT_ALL));
  // Commands of the document stay available.
  EXPECT_TRUE(harness->MenuAction(ID_FIND_LONG_NAMES)->isEnabled());

  CDaoListView& list = harness->list();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(ListRowOf(list, 1)).center());
  for (uint32_t command : listCommands) {
    for (bool state : enabled(command)) EXPECT_TRUE(state) << command;
  }
}

// The first key goes to the frame and the later ones to the widget with the focus, which shows
// that the shortcuts also work from inside a pane. With two panes, both directions lead to the
// other one.
TEST_F(ExplorerWindowTest, F6AndShiftF6SwitchPanes) {
  CMainFrame& frame = harness->frame();
  harness->list().setFocus();
  QTest::keyClick(&frame, Qt::Key_F6);
  EXPECT_TRUE(harness->tree().hasFocus());
  EXPECT_EQ(frame.ActiveView(), static_cast<CommandTarget*>(&harness->tree()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_TRUE(harness->list().hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_TRUE(harness->tree().hasFocus());
}

TEST_F(ExplorerWindowTest, FindLongFilenamesTogglesItsCheckMarkAndTheNameWidth) {
  QAction* item = harness->MenuAction(ID_FIND_LONG_NAMES);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isChecked());
  harness->Scan('C');
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(harness->document().findLongNames, 0);
  EXPECT_EQ(harness->list().columnWidth(0), 190) << "the list shown stays as it is";
  // Showing the root again refills the list, and that is when the new width applies. The switch
  // itself leaves the rows and columns on screen alone.
  harness->list().ShowDirectory(0);
  EXPECT_EQ(harness->list().columnWidth(0), 130);
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  harness->list().ShowDirectory(0);
  EXPECT_EQ(harness->list().columnWidth(0), 190);
}

// The menu mark and the document's flag are compared after each trigger, so they cannot drift
// apart unnoticed. The scan in between runs with the option on and must still open the volume.
TEST_F(ExplorerWindowTest, SearchLostDirectoryClustersStartsUncheckedAndTogglesTheDocument) {
  QAction* item = harness->MenuAction(ID_SEARCH_LOST_CLUSTERS);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(harness->document().searchLostClusters, 0);
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(harness->document().searchLostClusters, 1);
  harness->Scan('C');
  EXPECT_TRUE(harness->document().CurrentScanOpened());
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(harness->document().searchLostClusters, 0);
}

TEST_F(ExplorerWindowTest, WithoutLongNamesTheNextScanShowsShortNames) {
  harness->MenuAction(ID_FIND_LONG_NAMES)->trigger();
  harness->Scan('C');
  // The first character still comes back from the long-name slot in front.
  EXPECT_EQ(ListLines(harness->list()), (std::vector<std::string>{
                                            "REPORT~1.TXT|2 KB (1,234 bytes)|good|2|2024-05-17 12:34 2 #1",
                                            "KEEP|||| 3 #2",
                                            "#RASH|||| 4 #6",
                                        }));
  EXPECT_EQ(harness->list().columnWidth(0), 130);
}

// KEEP is current when the right button is pressed on #RASH. The current item and the list must
// both stay with KEEP, and no context menu may open.
TEST_F(ExplorerWindowTest, RightClickInTheTreeChangesNothing) {
  harness->Scan('C');
  CDaoTreeView& tree = harness->tree();
  tree.setCurrentItem(TreeItemOf(tree, 2));
  QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier,
                    tree.visualItemRect(TreeItemOf(tree, 6)).center());
  EXPECT_EQ(tree.currentItem()->data(0, CDaoTreeView::kRecordRole).toInt(), 2);
  EXPECT_EQ(harness->list().FirstRowRecord(), 3);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The key and the menu item send the same command, so the recorded list holds the file name twice.
TEST_F(ExplorerWindowTest, F1AndContentsOpenTheHelpFile) {
  QTest::keyClick(&harness->frame(), Qt::Key_F1);
  harness->MenuAction(ID_HELP_CONTENTS)->trigger();
  EXPECT_EQ(harness->helpOpened, (std::vector<QString>{"Salvexa-Vantro.hlp", "Salvexa-Vantro.hlp"}));
}

TEST_F(ExplorerWindowTest, AboutAndExitReachTheApplication) {
  harness->MenuAction(ID_APP_ABOUT)->trigger();
  EXPECT_EQ(harness->aboutShown, 1);
  // About must leave the window open, so that the hidden window after the next command can be put
  // down to Exit.
  EXPECT_TRUE(harness->frame().isVisible());
  harness->MenuAction(ID_APP_EXIT)->trigger();
  EXPECT_FALSE(harness->frame().isVisible());
}

TEST_F(ExplorerWindowTest, ClipboardKeysHaveNoHandlerAndStayDisabled) {
  for (uint32_t command : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_FILE_NEW}) {
    const std::vector<QAction*> actions = harness->app().router()->ActionsOf(command);
    ASSERT_EQ(actions.size(), 1u) << command;
    EXPECT_FALSE(actions.front()->isEnabled()) << command;
    EXPECT_FALSE(actions.front()->shortcuts().isEmpty()) << command;
  }
}

TEST(WindowStartUp, OnAnotherPlatformTheWindowClosesAfterTheMessage) {
  WindowHarness harness({}, kWindowsNt);
  // Start-up still counts as successful on the wrong platform; the refusal shows in the message
  // and in the window that closes.
  ASSERT_TRUE(harness.started());
  EXPECT_EQ(harness.messages,
            (std::vector<ShownMessage>{{"The program only runs under Windows 95/98.", MessageIcon::kWarning}}));
  // Lets pending events run first, so that a close posted during start-up has taken effect before
  // the check.
  QApplication::processEvents();
  EXPECT_FALSE(harness.frame().isVisible());
  // A normal start gives the list four columns even before a scan. Here it never gets that far.
  EXPECT_EQ(harness.list().columnCount(), 0);
}

// The views enter themselves in the document when constructed and take themselves out when
// destroyed. Otherwise the document would keep pointers to views that no longer exist.
TEST(WindowStartUp, ViewsLeaveTheDocumentWhenTheyGo) {
  CDezUzerDoc document(DocumentSetup{});
  {
    CDaoTreeView tree(document);
    CDaoListView list(document);
    EXPECT_EQ(document.treeView, &tree);
    EXPECT_EQ(document.listView, &list);
  }
  EXPECT_EQ(document.treeView, nullptr);
  EXPECT_EQ(document.listView, nullptr);
}

// Four drives with B missing, so both the gap in the letters and the drive that cannot be scanned
// are covered. The volumes are written without entries, which the empty scan test relies on.
class DriveButtonsTest : public testing::Test {
 protected:
  // A: floppy, C: and D: fixed volumes, E: a host directory (a destination only).
  void SetUp() override {
    FatImageBuilder floppy(FatImageLayout::Floppy144());
    FatImageBuilder fixed(FatImageLayout::Fat16(16384));
    ASSERT_TRUE(floppy.WriteTo((dir / "a.img").string()));
    ASSERT_TRUE(fixed.WriteTo((dir / "c.img").string()));
    ASSERT_TRUE(fixed.WriteTo((dir / "d.img").string()));
    std::filesystem::create_directory(dir / "saved");
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{
        "A=" + (dir / "a.img").string(), "C=" + (dir / "c.img").string(), "D=" + (dir / "d.img").string(),
        "E=" + (dir / "saved").string()});
    ASSERT_TRUE(harness->started());
  }
  void TearDown() override { harness.reset(); }

  // Takes the buttons in toolbar order, which puts Undelete at index 0 and the drives after it.
  // Actions whose widget is no tool button, or which have none, are passed over.
  std::vector<QToolButton*> Buttons() {
    std::vector<QToolButton*> buttons;
    for (QAction* action : harness->frame().toolBar()->actions()) {
      if (auto* button = qobject_cast<QToolButton*>(harness->frame().toolBar()->widgetForAction(action))) {
        buttons.push_back(button);
      }
    }
    return buttons;
  }

  TempDir dir;
  std::unique_ptr<WindowHarness> harness;
};

TEST_F(DriveButtonsTest, ToolbarOffersTheScannableDrivesWithTheirGaps) {
  EXPECT_EQ(harness->frame().driveLetters().toStdString(), "ACD");
  const std::vector<QToolButton*> buttons = Buttons();
  ASSERT_EQ(buttons.size(), 4u);
  std::vector<std::string> tips;
  for (QToolButton* button : buttons) {
    tips.push_back(button->defaultAction()->toolTip().toStdString());
    EXPECT_EQ(button->size(), CMainFrame::kButtonSize);
  }
  // Each drive's tooltip: its name, then its description for people.
  const auto described = [](const char* name, char letter) {
    return std::string(name) + "\n" + DescribeDrive(InstalledDriveTable().Slot(letter));
  };
  EXPECT_EQ(tips, (std::vector<std::string>{"Undelete", described("Drive A", 'A'), described("Drive C", 'C'),
                                            described("Drive D", 'D')}));
  EXPECT_NE(tips[2].find("c.img, 8.4 MB"), std::string::npos) << tips[2];
  EXPECT_EQ(buttons[1]->x() - (buttons[0]->x() + buttons[0]->width()), CMainFrame::kFirstGap);
  EXPECT_EQ(buttons[2]->x() - (buttons[1]->x() + buttons[1]->width()), CMainFrame::kDriveGap);
  EXPECT_EQ(buttons[3]->x() - (buttons[2]->x() + buttons[2]->width()), CMainFrame::kDriveGap);
  EXPECT_EQ(buttons[2]->defaultAction()->statusTip().toStdString(),
            "Explore deleted files in Drive C: (" + DescribeDrive(InstalledDriveTable().Slot('C')) + ")");
  EXPECT_EQ(buttons[0]->defaultAction()->statusTip().toStdString(), "Undelete selected items");
}

TEST_F(DriveButtonsTest, RecoverMenuEndsWithAScanItemPerDrive) {
  const QList<QAction*> menus = harness->frame().menuBar()->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[1]->text().toStdString(), "&Recover");
  std::vector<std::string> items;
  for (QAction* item : menus[1]->menu()->actions()) {
    items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
  }
  // The scan items are added behind the two items of the menu template, without a separator
  // between them.
  EXPECT_EQ(items, (std::vector<std::string>{"Select all", "&Recover selected items", "Scan drive A:",
                                             "Scan drive C:", "Scan drive D:"}));
  // The command is ID_DRIVE_A plus the letter's distance from A, so 2 is C and 3 is D. By the same
  // count 4 is E, which must have no item.
  for (uint32_t command : {ID_DRIVE_A, ID_DRIVE_A + 2, ID_DRIVE_A + 3}) {
    ASSERT_NE(harness->MenuAction(command), nullptr) << command;
    EXPECT_TRUE(harness->MenuAction(command)->isEnabled());
  }
  EXPECT_EQ(harness->MenuAction(ID_DRIVE_A + 4), nullptr) << "a host directory is no drive to scan";
}

TEST_F(DriveButtonsTest, RestingOnAButtonShowsItsPromptThenReady) {
  QToolButton* driveC = Buttons()[2];
  QStatusTipEvent tip(driveC->defaultAction()->statusTip());
  QApplication::sendEvent(&harness->frame(), &tip);
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(),
            "Explore deleted files in Drive C: (" + DescribeDrive(InstalledDriveTable().Slot('C')) + ")");
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(&harness->frame(), &none);
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(), "Ready");
  std::vector<std::string> panes;
  for (QLabel* label : harness->frame().statusBar()->findChildren<QLabel*>()) panes.push_back(label->text().toStdString());
  EXPECT_EQ(panes, (std::vector<std::string>{"Ready", "CAP", "NUM", "SCRL"}));
}

TEST_F(DriveButtonsTest, ScanningAnEmptyVolumeGivesTheRootAlone) {
  harness->Scan('D');
  EXPECT_TRUE(harness->messages.empty());
  // A volume that opens but holds no entries keeps the usual root text. The "No deleted files
  // found" text belongs to the failed open tested below.
  EXPECT_EQ(TreeLines(harness->tree()),
            std::vector<std::string>{"D: (Directories that contain deleted files) 1/1 #0"});
  EXPECT_EQ(harness->list().topLevelItemCount(), 0);
}

TEST(FailedOpen, AnUnreadableDriveShowsItsMessageAndARootThatSaysWhyItWasNotScanned) {
  TempDir dir;
  const std::string path = (dir / "zero.img").string();
  std::vector<uint8_t> zeros(4 * 1024 * 1024, 0);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(zeros.data()), static_cast<std::streamsize>(zeros.size()));
  }
  WindowHarness harness({"C=" + path});
  ASSERT_TRUE(harness.started());
  harness.Scan('C');
  ASSERT_FALSE(harness.messages.empty());
  EXPECT_EQ(harness.messages.front().icon, MessageIcon::kWarning);
  EXPECT_EQ(TreeLines(harness.tree()),
            std::vector<std::string>{"C: Could not be scanned: its FAT could not be read 1/1 #0"});
  // Selecting the lone root does not change the list.
  harness.tree().setCurrentItem(harness.tree().rootItem());
  EXPECT_EQ(harness.list().topLevelItemCount(), 0);
  EXPECT_EQ(harness.list().columnCount(), 5);
}

}  // namespace
