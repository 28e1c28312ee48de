// The destination dialog as a user meets it: the drive list without the scanned drive,
// the directory list of a clicked drive or directory, the leaf rule, typed paths and their
// refusals, Cancel and Escape, the keyboard; and the recover command that runs it on a
// real mtools-made volume, with the report's message boxes in order.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "format/LittleEndian.h"
#include "platform/InstalledDriveTable.h"
#include "scan/DeletedEntryArray.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/ExplorerImage.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DestinationDialog.h"
#include "ui/MainFrame.h"
#include "document/DezUzerDoc.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> RowTexts(const CDirPickerList& list) {
  std::vector<std::string> rows;
  for (int row = 0; row < list.count(); ++row) rows.push_back(list.item(row)->text().toStdString());
  return rows;
}

QListWidgetItem* RowOf(const CDirPickerList& list, const std::string& text) {
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->text().toStdString() == text) return list.item(row);
  }
  return nullptr;
}

testing::AssertionResult ClickRow(CDirPickerList& list, const std::string& text) {
  QListWidgetItem* row = RowOf(list, text);
  if (row == nullptr) return testing::AssertionFailure() << "no row " << text;
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(row).center());
  return testing::AssertionSuccess();
}

std::string EditText(const CDestDirDlg& dialog) { return dialog.pathEdit()->text().toStdString(); }

std::vector<std::string> Texts(const std::vector<ShownMessage>& messages) {
  std::vector<std::string> texts;
  for (const ShownMessage& message : messages) texts.push_back(message.text);
  return texts;
}

// Host directory drives D: and F: and a real volume for C:. D: holds directories whose
// byte order is not their order without regard to case, a hidden one, a file, and names
// that could not be shown or typed as they are.
class DestinationDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string image = (dir / "c.img").string();
    ASSERT_TRUE(FatImageBuilder(FatImageLayout::Floppy144()).WriteTo(image));
    driveD = dir / "d";
    driveF = dir / "f";
    for (const fs::path& made : {driveD, driveF, driveD / "Alpha", driveD / "Alpha" / "one", driveD / "Alpha" / "Two",
                                 driveD / "beta", driveD / "Delta", driveD / "gamma", driveD / ".hidden",
                                 driveD / "bad\x1bname", driveD / "back\\slash", driveD / "bytes\xff"}) {
      fs::create_directories(made);
    }
    WriteFileBytes(driveD / "file.txt", std::vector<uint8_t>{1, 2, 3});
    WriteFileBytes(driveD / "beta" / "inside.txt", std::vector<uint8_t>{4});
    ASSERT_TRUE(SetUpDriveTable({"C=" + image, "D=" + driveD.string(), "F=" + driveF.string()}).errors.empty());
    DocumentSetup setup;
    setup.user = &user;
    document = std::make_unique<CDezUzerDoc>(setup);
    document->driveLetter = 'C';
  }
  void TearDown() override {
    dialog.reset();
    document.reset();
    InstallDriveTable(DriveTable());
  }

  CDestDirDlg& Open() {
    dialog = std::make_unique<CDestDirDlg>(*document);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return *dialog;
  }

  void Type(const std::string& text) {
    dialog->pathEdit()->clear();
    QTest::keyClicks(dialog->pathEdit(), QString::fromStdString(text));
  }

  TempDir dir;
  fs::path driveD;
  fs::path driveF;
  RecordingUser user;
  std::unique_ptr<CDezUzerDoc> document;
  std::unique_ptr<CDestDirDlg> dialog;
};

struct ExcludedDriveRow {
  const char* name;
  char scanned;
  std::vector<std::string> offered;
};
void PrintTo(const ExcludedDriveRow& row, std::ostream* out) { *out << row.name; }

class ExcludedDriveTest : public DestinationDialogTest, public testing::WithParamInterface<ExcludedDriveRow> {};

TEST_P(ExcludedDriveTest, DriveListOffersEveryDriveButTheScannedOne) {
  document->driveLetter = GetParam().scanned;
  CDestDirDlg& dlg = Open();
  EXPECT_EQ(RowTexts(dlg.driveList()), GetParam().offered);
  for (int row = 0; row < dlg.driveList().count(); ++row) {
    EXPECT_EQ(dlg.driveList().item(row)->data(CDirPickerList::kKindRole).toInt(), PICKER_KIND_DRIVE);
    EXPECT_FALSE(dlg.driveList().item(row)->icon().isNull());
  }
  // Every run starts with an empty edit box and an empty directory list.
  EXPECT_EQ(EditText(dlg), "");
  EXPECT_EQ(dlg.directoryList().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scanned, ExcludedDriveTest,
    testing::Values(ExcludedDriveRow{"C", 'C', {"D:", "F:", "Z:"}}, ExcludedDriveRow{"D", 'D', {"C:", "F:", "Z:"}},
                    ExcludedDriveRow{"Z", 'Z', {"C:", "D:", "F:"}},
                    ExcludedDriveRow{"AbsentLetter", 'Q', {"C:", "D:", "F:", "Z:"}}),
    [](const testing::TestParamInfo<ExcludedDriveRow>& info) { return info.param.name; });

TEST_F(DestinationDialogTest, ClickingADriveShowsItsTopLevelDirectoriesAndItsRoot) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  EXPECT_EQ(EditText(dlg), "D:\\");
  // Sorted without regard to case; hidden ones, files, "." and "..", and names that could
  // not be shown or typed as they are left out.
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
  for (int row = 0; row < dlg.directoryList().count(); ++row) {
    EXPECT_EQ(dlg.directoryList().item(row)->data(CDirPickerList::kKindRole).toInt(), PICKER_KIND_DIRECTORY);
  }
  // The drive list never keeps a selection.
  EXPECT_TRUE(dlg.driveList().selectedItems().isEmpty());
}

TEST_F(DestinationDialogTest, ADriveWithoutSubdirectoriesShowsItsRootAndAnEmptyList) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(ClickRow(dlg.driveList(), "F:"));
  EXPECT_EQ(EditText(dlg), "F:\\");
  EXPECT_EQ(dlg.directoryList().count(), 0);
  // A raw volume cannot be searched, as a drive without a readable medium.
  EXPECT_EQ(RowOf(dlg.driveList(), "C:"), nullptr);
  document->driveLetter = 'Z';
  CDestDirDlg& other = Open();
  ASSERT_TRUE(ClickRow(other.driveList(), "C:"));
  EXPECT_EQ(EditText(other), "C:\\");
  EXPECT_EQ(other.directoryList().count(), 0);
  EXPECT_TRUE(user.messages.empty());
}

TEST_F(DestinationDialogTest, ADirectoryWithSubdirectoriesIsEnteredAndTheDriveLeadsBack) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "Alpha"));
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"one", "Two"}));
  // No row for going up: the drive again shows its top level.
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  EXPECT_EQ(EditText(dlg), "D:\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
}

TEST_F(DestinationDialogTest, AChildlessDirectoryIsChosenWithoutChangingTheList) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  const std::vector<std::string> top = RowTexts(dlg.directoryList());
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "beta"));
  EXPECT_EQ(EditText(dlg), "D:\\beta\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), top);
  EXPECT_EQ(dlg.directoryList().currentPath(), "D:\\");
  // A sibling is chosen from the same parent, not from inside the first one.
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "gamma"));
  EXPECT_EQ(EditText(dlg), "D:\\gamma\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), top);
  // One level down the rule is the same.
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "Alpha"));
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "Two"));
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\Two\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"one", "Two"}));
}

TEST_F(DestinationDialogTest, NamesComeOutSortedWithoutRegardToCaseEqualOnesInTheirOrder) {
  for (const char* name : {"zeta", "Zeta", "alpha", "Beta", "beta", "Gamma", "delta", "Delta", "epsilon", "_under",
                           "10", "9", "\xc3\xa4-umlaut"}) {
    fs::create_directory(driveF / name);
  }
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "F:"));
  // The search gives byte order ("Beta" before "beta"); names equal but for case keep it.
  EXPECT_EQ(RowTexts(dlg.directoryList()),
            (std::vector<std::string>{"10", "9", "_under", "alpha", "Beta", "beta", "Delta", "delta", "epsilon", "Gamma",
                                      "Zeta", "zeta", "\xc3\xa4-umlaut"}));
}

TEST_F(DestinationDialogTest, TheSortBoxIsAHiddenChildOfTheList) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  auto* sortBox = dlg.directoryList().findChild<QListWidget*>(QString::number(IDC_PICKER_SORT_BOX));
  ASSERT_NE(sortBox, nullptr);
  EXPECT_FALSE(sortBox->isVisible());
  EXPECT_EQ(sortBox->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(sortBox->size(), QSize(0, 0));
}

TEST(DirPickerListCreation, WithoutAParentAPlainMessageSaysTheListCouldNotBeMade) {
  std::vector<std::string> shown;
  QTimer::singleShot(0, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      ADD_FAILURE() << "no message box";
      return;
    }
    shown.push_back(box->text().toStdString());
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->windowTitle().toStdString(), "Salvexa Vantro");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->accept();
  });
  CDirPickerList list;
  EXPECT_FALSE(list.Create('C', PICKER_MODE_DRIVES, nullptr, QRect(0, 0, 10, 10), IDC_DESTINATION_PATH,
                           PICKER_ALL_KINDS, IDI_DRIVE, IDI_FOLDER, 0));
  EXPECT_EQ(shown, (std::vector<std::string>{"Couldn`t create directory selection box"}));
}

struct TypedPathRow {
  const char* name;
  std::string text;
  bool accepted;
  std::vector<std::string> messages;
  std::vector<std::string> madeInD;  // directories of D: that exist afterwards
};
void PrintTo(const TypedPathRow& row, std::ostream* out) { *out << row.name; }

class TypedPathTest : public DestinationDialogTest, public testing::WithParamInterface<TypedPathRow> {};

TEST_P(TypedPathTest, OkChecksTheTypedPath) {
  CDestDirDlg& dlg = Open();
  Type(GetParam().text);
  QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  EXPECT_EQ(Texts(user.messages), GetParam().messages);
  for (const ShownMessage& message : user.messages) EXPECT_EQ(message.icon, MessageIcon::kWarning);
  EXPECT_EQ(dlg.isVisible(), !GetParam().accepted);
  EXPECT_EQ(dlg.result(), GetParam().accepted ? QDialog::Accepted : 0);
  EXPECT_EQ(std::string(document->destinationPath), GetParam().text);
  EXPECT_EQ(document->destinationCancelled, 0);
  for (const std::string& made : GetParam().madeInD) EXPECT_TRUE(fs::is_directory(driveD / made)) << made;
  std::set<std::string> expectedTop = {"Alpha", "beta", "Delta", "gamma", ".hidden", "bad\x1bname", "back\\slash",
                                       "bytes\xff", "file.txt"};
  for (const std::string& made : GetParam().madeInD) {
    if (made.find('/') == std::string::npos) expectedTop.insert(made);
  }
  EXPECT_EQ(Listing(driveD), expectedTop);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TypedPathTest,
    testing::Values(
        TypedPathRow{"Empty", "", false, {"Please select a path."}, {}},
        TypedPathRow{"NetworkPath", "\\\\server\\share", false, {"Please select a path."}, {}},
        TypedPathRow{"ScannedDriveInLowerCase", "c:\\save", false,
                     {"You cannot save the files to the drive where they were located."}, {}},
        TypedPathRow{"TwoTrailingBackslashes", "D:\\x\\\\", false, {"Invalid Path."}, {}},
        TypedPathRow{"DriveThatDoesNotExist", "Q:\\new\\deeper", false, {"Could not create directory\nQ:\\new"}, {}},
        TypedPathRow{"BareDrive", "D:", true, {}, {}}, TypedPathRow{"DriveRoot", "D:\\", true, {}, {}},
        TypedPathRow{"ExistingDirectory", "D:\\Alpha\\Two\\", true, {}, {}},
        TypedPathRow{"MissingLevelsAreMade", "D:\\new\\deeper", true, {}, {"new", "new/deeper"}},
        TypedPathRow{"SlashesAsSeparators", "D:/made/here/", true, {}, {"made", "made/here"}}),
    [](const testing::TestParamInfo<TypedPathRow>& info) { return info.param.name; });

TEST_F(DestinationDialogTest, APickedPathIsWhatOkTakes) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "gamma"));
  QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(std::string(document->destinationPath), "D:\\gamma\\");
  EXPECT_TRUE(user.messages.empty());
}

struct CancelRow {
  const char* name;
  std::function<void(CDestDirDlg&)> cancel;
};
void PrintTo(const CancelRow& row, std::ostream* out) { *out << row.name; }

class CancelTest : public DestinationDialogTest, public testing::WithParamInterface<CancelRow> {};

TEST_P(CancelTest, SetsDestinationCancelledAndClosesWithoutAMessage) {
  CDestDirDlg& dlg = Open();
  Type("D:\\not made");
  GetParam().cancel(dlg);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(document->destinationCancelled, 1);
  EXPECT_TRUE(user.messages.empty());
  EXPECT_FALSE(fs::exists(driveD / "not made"));
}

INSTANTIATE_TEST_SUITE_P(
    Way, CancelTest,
    testing::Values(CancelRow{"CancelButton",
                              [](CDestDirDlg& dlg) {
                                QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDCANCEL_BUTTON)),
                                                  Qt::LeftButton);
                              }},
                    CancelRow{"EscapeInTheEditBox",
                              [](CDestDirDlg& dlg) { QTest::keyClick(dlg.pathEdit(), Qt::Key_Escape); }},
                    CancelRow{"EscapeInTheDriveList",
                              [](CDestDirDlg& dlg) { QTest::keyClick(&dlg.driveList(), Qt::Key_Escape); }},
                    CancelRow{"EnterOnTheFocusedCancelButton",
                              [](CDestDirDlg& dlg) {
                                dlg.Control(IDCANCEL_BUTTON)->setFocus();
                                QTest::keyClick(dlg.Control(IDCANCEL_BUTTON), Qt::Key_Return);
                              }},
                    CancelRow{"CloseRequest", [](CDestDirDlg& dlg) { dlg.close(); }}),
    [](const testing::TestParamInfo<CancelRow>& info) { return info.param.name; });

TEST_F(DestinationDialogTest, CaptionWithoutSystemMenuOrCloseButton) {
  CDestDirDlg& dlg = Open();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Destination Directory");
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(dlg.isModal());
  const DialogUnits& units = dlg.units();
  EXPECT_EQ(dlg.size(), units.ToPixels(QSize(276, 194)));
  EXPECT_EQ(dlg.pathEdit()->geometry(), units.ToPixels(QRect(7, 28, 210, 14)));
  EXPECT_EQ(dlg.Control(IDOK_BUTTON)->geometry(), units.ToPixels(QRect(63, 173, 50, 14)));
  EXPECT_EQ(dlg.Control(IDCANCEL_BUTTON)->geometry(), units.ToPixels(QRect(163, 173, 50, 14)));
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON))->isDefault());
  // The lists sit side by side between the edit box and the buttons, inside the dialog.
  const QRect drives = dlg.driveList().geometry();
  const QRect directories = dlg.directoryList().geometry();
  EXPECT_GT(drives.top(), dlg.pathEdit()->geometry().bottom());
  EXPECT_LT(drives.bottom(), dlg.Control(IDOK_BUTTON)->geometry().top());
  EXPECT_EQ(directories.top(), drives.top());
  EXPECT_GT(directories.left(), drives.right());
  EXPECT_GE(directories.right(), dlg.pathEdit()->geometry().right());
  EXPECT_LT(directories.right(), dlg.width());
  EXPECT_FALSE(dlg.pathEdit()->isReadOnly());
}

TEST_F(DestinationDialogTest, EveryControlThatTakesFocusHasAnAccessibleName) {
  CDestDirDlg& dlg = Open();
  int focusable = 0;
  for (QWidget* child : dlg.findChildren<QWidget*>()) {
    if (child->focusPolicy() == Qt::NoFocus || !child->isVisible()) continue;
    ++focusable;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << child->metaObject()->className();
  }
  // The edit box, the two lists and the two buttons.
  EXPECT_EQ(focusable, 5);
}

TEST_F(DestinationDialogTest, WorksByKeyboardAlone) {
  CDestDirDlg& dlg = Open();
  EXPECT_EQ(QApplication::focusWidget(), dlg.pathEdit());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &dlg.driveList());
  // Space chooses the focused drive, the arrow keys the next one.
  QTest::keyClick(&dlg.driveList(), Qt::Key_Space);
  EXPECT_EQ(EditText(dlg), "D:\\");
  QTest::keyClick(&dlg.driveList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "F:\\");
  QTest::keyClick(&dlg.driveList(), Qt::Key_Up);
  EXPECT_EQ(EditText(dlg), "D:\\");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &dlg.directoryList());
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Space);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\");
  // The entered directory's list has no focused row yet: Down starts at its first one.
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\one\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\Two\\");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dlg.Control(IDOK_BUTTON));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dlg.Control(IDCANCEL_BUTTON));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dlg.pathEdit());
  // Enter in the edit box is OK.
  QTest::keyClick(dlg.pathEdit(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(std::string(document->destinationPath), "D:\\Alpha\\Two\\");
}

TEST_F(DestinationDialogTest, EnterInAListIsOkAndTypedTextIsKeptAsTyped) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  Type("D:\\typed\\");
  dlg.directoryList().setFocus();
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(std::string(document->destinationPath), "D:\\typed\\");
  EXPECT_TRUE(fs::is_directory(driveD / "typed"));
}

TEST_F(DestinationDialogTest, Screenshot) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "beta"));
  QApplication::processEvents();
  QDir().mkpath(SV_SCREENSHOT_DIR);
  const QString path = QDir(SV_SCREENSHOT_DIR).filePath("destination_dialog.png");
  EXPECT_TRUE(dlg.grab().save(path));
  EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(DestinationDialogTest, ScreenshotOfAFullDirectoryList) {
  // More names than one column holds: they flow into further columns and scroll sideways.
  for (int index = 0; index < 40; ++index) fs::create_directory(driveF / ("Folder " + std::to_string(index)));
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "F:"));
  ASSERT_EQ(dlg.directoryList().count(), 40);
  const QRect last = dlg.directoryList().visualItemRect(dlg.directoryList().item(39));
  const QRect first = dlg.directoryList().visualItemRect(dlg.directoryList().item(0));
  EXPECT_GT(last.left(), first.left());
  // The list lays itself out from the event loop; then the last columns are a scroll away.
  QApplication::processEvents();
  EXPECT_TRUE(dlg.directoryList().horizontalScrollBar()->isVisible());
  EXPECT_FALSE(dlg.directoryList().verticalScrollBar()->isVisible());
  QDir().mkpath(SV_SCREENSHOT_DIR);
  EXPECT_TRUE(dlg.grab().save(QDir(SV_SCREENSHOT_DIR).filePath("destination_dialog_full.png")));
}

// The recover command in the window on the explorer volume, with D: a host directory.
// Each test answers the modal dialog from the event loop that exec() runs.
class RecoverCommandWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string image;
    ASSERT_TRUE(MakeExplorerImage(dir.path().string(), &image));
    imagePath = image;
    driveD = dir / "d";
    fs::create_directories(driveD);
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{"C=" + image, "D=" + driveD.string()});
    ASSERT_TRUE(harness->started());
    harness->Scan('C');
    harness->messages.clear();
  }
  void TearDown() override { harness.reset(); }

  // Runs answer on the destination dialog once the command has opened it.
  void WhenTheDialogOpens(std::function<void(CDestDirDlg&)> answer) {
    QTimer::singleShot(0, [this, answer] {
      auto* dlg = qobject_cast<CDestDirDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) {
        ADD_FAILURE() << "no destination dialog";
        return;
      }
      ++dialogsOpened;
      EXPECT_EQ(harness->list().destinationDialog(), dlg);
      answer(*dlg);
      // A test that left the dialog open would hang the command.
      if (dlg->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dlg->OnCancel();
      }
    });
  }

  static void TypeAndOk(CDestDirDlg& dlg, const std::string& text) {
    dlg.pathEdit()->setText(QString::fromStdString(text));
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  }

  void Select(const std::vector<int32_t>& records) {
    CDaoListView& list = harness->list();
    list.clearSelection();
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      const int32_t record = list.topLevelItem(row)->data(0, CDaoListView::kRecordRole).toInt();
      if (std::find(records.begin(), records.end(), record) != records.end()) list.topLevelItem(row)->setSelected(true);
    }
    ASSERT_EQ(list.SelectedRecords(), records);
  }

  std::vector<int32_t> ListedRecords() {
    std::vector<int32_t> records;
    CDaoListView& list = harness->list();
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      records.push_back(list.topLevelItem(row)->data(0, CDaoListView::kRecordRole).toInt());
    }
    return records;
  }

  // Marks a cluster as used in both FAT copies of the FAT12 image, as a later write would.
  void AllocateInImage(uint32_t cluster) {
    const std::vector<uint8_t> boot = ReadFileRange(imagePath, 0, 512);
    const uint32_t bytesPerSector = le16(boot, 11);
    const uint32_t reserved = le16(boot, 14);
    const uint32_t fats = le8(boot, 16);
    const uint32_t sectorsPerFat = le16(boot, 22);
    for (uint32_t copy = 0; copy < fats; ++copy) {
      const uint64_t entry = (reserved + copy * sectorsPerFat) * uint64_t{bytesPerSector} + cluster * 3 / 2;
      std::vector<uint8_t> pair = ReadFileRange(imagePath, entry, 2);
      uint16_t value = static_cast<uint16_t>(pair[0] | (pair[1] << 8));
      value = (cluster & 1) != 0 ? static_cast<uint16_t>((value & 0x000F) | 0xFFF0)
                                 : static_cast<uint16_t>((value & 0xF000) | 0x0FFF);
      pair = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
      WriteFileAt(imagePath, entry, pair);
    }
  }

  TempDir dir;
  std::string imagePath;
  fs::path driveD;
  std::unique_ptr<WindowHarness> harness;
  int dialogsOpened = 0;
};

TEST_F(RecoverCommandWindowTest, NothingSelectedSaysSoAndOpensNoDialog) {
  harness->list().clearSelection();
  // Should the dialog open after all, it is cancelled and counted.
  QTimer guard;
  guard.setInterval(0);
  QObject::connect(&guard, &QTimer::timeout, [this] {
    if (auto* dlg = qobject_cast<CDestDirDlg*>(QApplication::activeModalWidget())) {
      ++dialogsOpened;
      dlg->OnCancel();
    }
  });
  guard.start();
  for (const uint32_t command : {ID_RECOVER_SELECTED, ID_UNDELETE}) {
    harness->messages.clear();
    ASSERT_TRUE(harness->app().router()->Route(command));
    EXPECT_EQ(harness->messages, (std::vector<ShownMessage>{{"No files are selected.", MessageIcon::kInformation}}));
  }
  EXPECT_EQ(dialogsOpened, 0);
}

TEST(RecoverCommandBeforeAScan, SaysNothingIsSelected) {
  TempDir dir;
  std::string image;
  ASSERT_TRUE(MakeExplorerImage(dir.path().string(), &image));
  WindowHarness harness({"C=" + image});
  ASSERT_TRUE(harness.started());
  ASSERT_TRUE(harness.app().router()->Route(ID_RECOVER_SELECTED));
  EXPECT_EQ(harness.messages, (std::vector<ShownMessage>{{"No files are selected.", MessageIcon::kInformation}}));
  EXPECT_EQ(harness.list().destinationDialog(), nullptr);
}

TEST_F(RecoverCommandWindowTest, CancelAndEscapeEndTheCommandSilently) {
  Select({1});
  WhenTheDialogOpens([](CDestDirDlg& dlg) {
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDCANCEL_BUTTON)), Qt::LeftButton);
  });
  ASSERT_TRUE(harness->app().router()->Route(ID_RECOVER_SELECTED));
  WhenTheDialogOpens([](CDestDirDlg& dlg) {
    dlg.pathEdit()->setText("D:\\escaped");
    QTest::keyClick(dlg.pathEdit(), Qt::Key_Escape);
  });
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(dialogsOpened, 2);
  EXPECT_TRUE(harness->messages.empty());
  EXPECT_EQ(harness->document().destinationCancelled, 1);
  EXPECT_TRUE(Listing(driveD).empty());
}

TEST_F(RecoverCommandWindowTest, SelectedFilesAreWrittenIntoThePickedDirectoryAndReportedInOrder) {
  fs::create_directories(driveD / "Saved" / "here");
  Select({1, 2});
  const uint64_t imageHash = FileHash(imagePath);
  WhenTheDialogOpens([](CDestDirDlg& dlg) {
    ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
    ASSERT_TRUE(ClickRow(dlg.directoryList(), "Saved"));
    ASSERT_TRUE(ClickRow(dlg.directoryList(), "here"));
    EXPECT_EQ(EditText(dlg), "D:\\Saved\\here\\");
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  });
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(dialogsOpened, 1);
  EXPECT_EQ(harness->messages,
            (std::vector<ShownMessage>{
                {"File(s) were recovered to:\nD:\\Saved\\here\\", MessageIcon::kInformation},
                {"Directories cannot be recovered. Please select the files inside the directory.",
                 MessageIcon::kInformation}}));
  EXPECT_EQ(ReadFileBytes(driveD / "Saved" / "here" / "Report 2001.txt"), ReadFileBytes(dir / "report.bin"));
  EXPECT_EQ(Listing(driveD / "Saved" / "here"), (std::set<std::string>{"Report 2001.txt"}));
  EXPECT_EQ(FileHash(imagePath), imageHash);
  // Recovered files stay listed; a second run into the same directory finds the name taken.
  EXPECT_EQ(ListedRecords(), (std::vector<int32_t>{1, 2, 6}));
  harness->messages.clear();
  Select({1});
  WhenTheDialogOpens([](CDestDirDlg& dlg) { TypeAndOk(dlg, "D:\\Saved\\here"); });
  ASSERT_TRUE(harness->app().router()->Route(ID_RECOVER_SELECTED));
  EXPECT_EQ(harness->messages, (std::vector<ShownMessage>{{"File(s) of the same name already exist in\nD:\\Saved\\here",
                                                           MessageIcon::kInformation}}));
}

TEST_F(RecoverCommandWindowTest, ATypedPathIsMadeAndARefusalKeepsTheDialogOpen) {
  Select({1});
  WhenTheDialogOpens([this](CDestDirDlg& dlg) {
    TypeAndOk(dlg, "C:\\back onto the volume");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(harness->messages, (std::vector<ShownMessage>{{"You cannot save the files to the drive where they were "
                                                             "located.",
                                                             MessageIcon::kWarning}}));
    harness->messages.clear();
    TypeAndOk(dlg, "D:\\new\\deeper");
  });
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(harness->messages,
            (std::vector<ShownMessage>{{"File(s) were recovered to:\nD:\\new\\deeper", MessageIcon::kInformation}}));
  EXPECT_EQ(ReadFileBytes(driveD / "new" / "deeper" / "Report 2001.txt"), ReadFileBytes(dir / "report.bin"));
}

TEST_F(RecoverCommandWindowTest, AFileWhoseSpaceIsTakenVanishesFromTheList) {
  // KEEP's entries: "Old letter.txt" (3) and INNER (4).
  harness->list().ShowDirectory(2);
  ASSERT_EQ(ListedRecords(), (std::vector<int32_t>{3, 4}));
  const uint32_t cluster = (*harness->document().CurrentEntries())[3].startCluster;
  ASSERT_GE(cluster, 2u);
  AllocateInImage(cluster);
  Select({3});
  WhenTheDialogOpens([](CDestDirDlg& dlg) { TypeAndOk(dlg, "D:\\"); });
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(harness->messages,
            (std::vector<ShownMessage>{{"The disk space for some file(s) is already allocated.", MessageIcon::kInformation},
                                       {"Some file(s) could not be undeleted.", MessageIcon::kInformation}}));
  EXPECT_EQ((*harness->document().CurrentEntries())[3].kind, ENTRY_FAILED);
  // The list shows KEEP again, without the failed file.
  EXPECT_EQ(ListedRecords(), (std::vector<int32_t>{4}));
  EXPECT_TRUE(Listing(driveD).empty());
}

}  // namespace
