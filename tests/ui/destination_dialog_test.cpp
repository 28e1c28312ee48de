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
#include <QSettings>
#include <QCheckBox>
#include <QScreen>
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

// Keeps the rows in display order, so comparing the result with a vector checks the sorting as
// well as the contents.
std::vector<std::string> RowTexts(const CDirPickerList& list) {
  std::vector<std::string> rows;
  for (int row = 0; row < list.count(); ++row) rows.push_back(list.item(row)->text().toStdString());
  return rows;
}

// Matches the whole text, with regard to case. The item belongs to the list, so the pointer must
// not be kept across a click that may refill it.
QListWidgetItem* RowOf(const CDirPickerList& list, const std::string& text) {
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->text().toStdString() == text) return list.item(row);
  }
  // Null means that no such row is shown; ClickRow turns that into a failure, and one test expects
  // it.
  return nullptr;
}

// Sends a mouse click to the viewport, since an item view takes its mouse events there and
// visualItemRect() is in viewport coordinates. The row is not scrolled into view first, so it has
// to be visible already. The result is an AssertionResult so that ASSERT_TRUE names the row that
// was not found.
testing::AssertionResult ClickRow(CDirPickerList& list, const std::string& text) {
  QListWidgetItem* row = RowOf(list, text);
  if (row == nullptr) return testing::AssertionFailure() << "no row " << text;
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(row).center());
  return testing::AssertionSuccess();
}

// A double-click as the desktop sends it: press, release, then the double-click event.
testing::AssertionResult DoubleClickRow(CDirPickerList& list, const std::string& text) {
  QListWidgetItem* row = RowOf(list, text);
  if (row == nullptr) return testing::AssertionFailure() << "no row " << text;
  const QPoint point = list.visualItemRect(row).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, point);
  return testing::AssertionSuccess();
}

// The drive letters of the drive list, places left out.
std::vector<std::string> DriveRows(const CDirPickerList& list) {
  std::vector<std::string> rows;
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->data(CDirPickerList::kKindRole).toInt() == PICKER_KIND_DRIVE) {
      rows.push_back(list.item(row)->text().toStdString());
    }
  }
  return rows;
}

std::string EditText(const CDestDirDlg& dialog) { return dialog.pathEdit()->text().toStdString(); }

// Drops the icons, so that a test can compare the texts in order and check the icons apart from
// them.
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
    // A home of the test's own: the dialog opens there when no destination was used yet.
    home = dir / "home";
    fs::create_directories(home / "Pictures");
    savedHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    QSettings(QSettings::IniFormat, QSettings::UserScope, "salvexa-vantro", "salvexa-vantro").clear();
    DocumentSetup setup;
    setup.user = &user;
    document = std::make_unique<CDezUzerDoc>(setup);
    document->driveLetter = 'C';
  }
  void TearDown() override {
    dialog.reset();
    document.reset();
    InstallDriveTable(DriveTable());
    qputenv("HOME", savedHome);
    QSettings(QSettings::IniFormat, QSettings::UserScope, "salvexa-vantro", "salvexa-vantro").clear();
  }

  // Uses show() instead of exec(), so the test goes on while the dialog is open, and activates the
  // window so that keyboard focus works. A second call destroys the earlier dialog, and references
  // to it with it.
  CDestDirDlg& Open() {
    dialog = std::make_unique<CDestDirDlg>(*document);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return *dialog;
  }

  // Sends one key event per character, as a user would, where setText() would bypass the edit
  // box's key handling. Needs a dialog from Open().
  void Type(const std::string& text) {
    dialog->pathEdit()->clear();
    QTest::keyClicks(dialog->pathEdit(), QString::fromStdString(text));
  }

  TempDir dir;
  fs::path driveD;
  fs::path driveF;
  fs::path home;
  QByteArray savedHome;
  RecordingUser user;
  std::unique_ptr<CDezUzerDoc> document;
  std::unique_ptr<CDestDirDlg> dialog;
};

// `offered` is the full list in display order. The drives are C:, D:, F: and Z:, and a row leaves
// out the scanned one; 'Q' is none of them, so all four remain.
struct ExcludedDriveRow {
  const char* name;
  char scanned;
  std::vector<std::string> offered;
};
void PrintTo(const ExcludedDriveRow& row, std::ostream* out) { *out << row.name; }

// Adds the parameter through WithParamInterface because the fixture is already a testing::Test;
// TestWithParam would bring in a second one.
class ExcludedDriveTest : public DestinationDialogTest, public testing::WithParamInterface<ExcludedDriveRow> {};

TEST_P(ExcludedDriveTest, DriveListOffersEveryDriveThatTakesFilesButTheScannedOne) {
  document->driveLetter = GetParam().scanned;
  CDestDirDlg& dlg = Open();
  EXPECT_EQ(DriveRows(dlg.driveList()), GetParam().offered);
  for (int row = 0; row < dlg.driveList().count(); ++row) {
    EXPECT_FALSE(dlg.driveList().item(row)->icon().isNull());
  }
  // The home directory follows the drives, as a place of its own.
  QListWidgetItem* homeRow = RowOf(dlg.driveList(), "Home");
  ASSERT_NE(homeRow, nullptr);
  EXPECT_EQ(homeRow->data(CDirPickerList::kKindRole).toInt(), PICKER_KIND_PLACE);
  EXPECT_EQ(homeRow->toolTip().toStdString(), home.string());
}

// C: is the image being scanned or another raw volume: never a destination.
INSTANTIATE_TEST_SUITE_P(
    Scanned, ExcludedDriveTest,
    testing::Values(ExcludedDriveRow{"C", 'C', {"D:", "F:", "Z:"}}, ExcludedDriveRow{"D", 'D', {"F:", "Z:"}},
                    ExcludedDriveRow{"Z", 'Z', {"D:", "F:"}},
                    ExcludedDriveRow{"AbsentLetter", 'Q', {"D:", "F:", "Z:"}}),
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
  // No ".." above a drive's top level.
  EXPECT_EQ(RowOf(dlg.directoryList(), ".."), nullptr);
  // The chosen drive stays chosen, so that the arrow keys go on from it.
  ASSERT_EQ(dlg.driveList().selectedItems().size(), 1);
  EXPECT_EQ(dlg.driveList().selectedItems().front()->text().toStdString(), "D:");
}

TEST_F(DestinationDialogTest, ADriveWithoutSubdirectoriesShowsItsRootAndAnEmptyList) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(ClickRow(dlg.driveList(), "F:"));
  EXPECT_EQ(EditText(dlg), "F:\\");
  EXPECT_EQ(dlg.directoryList().count(), 0);
  // A raw volume takes no files: it is not offered even when another drive was scanned.
  document->driveLetter = 'Z';
  CDestDirDlg& other = Open();
  EXPECT_EQ(RowOf(other.driveList(), "C:"), nullptr);
  EXPECT_TRUE(user.messages.empty());
}

TEST_F(DestinationDialogTest, ADoubleClickEntersOneLevelAndDotDotOrTheDriveLeadsBack) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), "Alpha"));
  // One level, not two: the list's first row under the pointer is not entered as well.
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\");
  EXPECT_EQ(dlg.directoryList().currentPath(), "D:\\Alpha\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"..", "one", "Two"}));
  EXPECT_EQ(RowOf(dlg.directoryList(), "..")->data(CDirPickerList::kKindRole).toInt(), PICKER_KIND_PARENT);
  // ".." goes up; the directory left is where the arrow keys go on, not chosen.
  ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), ".."));
  EXPECT_EQ(EditText(dlg), "D:\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
  ASSERT_NE(dlg.directoryList().currentItem(), nullptr);
  EXPECT_EQ(dlg.directoryList().currentItem()->text().toStdString(), "Alpha");
  EXPECT_TRUE(dlg.directoryList().selectedItems().isEmpty());
  // The drive again also leads back to its top level.
  ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), "Alpha"));
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  EXPECT_EQ(EditText(dlg), "D:\\");
  EXPECT_EQ(RowTexts(dlg.directoryList()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
}

TEST_F(DestinationDialogTest, OneClickChoosesADirectoryWithoutEnteringIt) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  const std::vector<std::string> top = RowTexts(dlg.directoryList());
  // With subdirectories or without, one click only chooses: the edit box follows.
  for (const char* name : {"Alpha", "beta", "gamma"}) {
    ASSERT_TRUE(ClickRow(dlg.directoryList(), name));
    EXPECT_EQ(EditText(dlg), std::string("D:\\") + name + "\\");
    EXPECT_EQ(RowTexts(dlg.directoryList()), top);
    EXPECT_EQ(dlg.directoryList().currentPath(), "D:\\");
  }
  // A childless directory can be entered too; only ".." is there.
  ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), "beta"));
  EXPECT_EQ(RowTexts(dlg.directoryList()), std::vector<std::string>{".."});
  ASSERT_TRUE(ClickRow(dlg.directoryList(), ".."));
  EXPECT_EQ(EditText(dlg), "D:\\");
}

TEST_F(DestinationDialogTest, OpensAtHomeAndThenAtTheLastDestinationAccepted) {
  CDestDirDlg& first = Open();
  EXPECT_EQ(EditText(first), "~/");
  EXPECT_EQ(RowTexts(first.directoryList()), std::vector<std::string>{"Pictures"});
  ASSERT_EQ(first.driveList().selectedItems().size(), 1);
  EXPECT_EQ(first.driveList().selectedItems().front()->text().toStdString(), "Home");
  Type("D:\\Alpha\\Two\\later");
  first.keepFoldersBox()->setChecked(true);
  QTest::mouseClick(qobject_cast<QPushButton*>(first.Control(IDOK_BUTTON)), Qt::LeftButton);
  ASSERT_EQ(first.result(), QDialog::Accepted);

  CDestDirDlg& second = Open();
  EXPECT_EQ(EditText(second), "D:\\Alpha\\Two\\later");
  EXPECT_EQ(second.directoryList().currentPath(), "D:\\Alpha\\Two\\later\\");
  EXPECT_TRUE(second.keepFoldersBox()->isChecked());
  // Cancel keeps what the last accepted run chose.
  second.pathEdit()->setText("D:\\beta");
  second.OnCancel();
  CDestDirDlg& third = Open();
  EXPECT_EQ(EditText(third), "D:\\Alpha\\Two\\later");
  // A destination that went away opens at what is left of it.
  fs::remove_all(driveD / "Alpha");
  CDestDirDlg& fourth = Open();
  EXPECT_EQ(EditText(fourth), "D:\\Alpha\\Two\\later");
  EXPECT_EQ(fourth.directoryList().currentPath(), "D:\\");
}

TEST_F(DestinationDialogTest, NamesComeOutSortedWithoutRegardToCaseEqualOnesInTheirOrder) {
  // The names cover the edges of the ordering. "10" comes before "9" because characters are
  // compared, not numbers. '_' (0x5F) lies between 'Z' and 'a', so its place before "alpha" and
  // "Beta" shows that letters are compared in lower case. The umlaut starts with byte 0xC3 and so
  // follows the ASCII names.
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
  // The box is found by its object name, which is its control id in decimal.
  auto* sortBox = dlg.directoryList().findChild<QListWidget*>(QString::number(IDC_PICKER_SORT_BOX));
  ASSERT_NE(sortBox, nullptr);
  EXPECT_FALSE(sortBox->isVisible());
  // Hidden, of no size and without focus, the box can neither be seen nor become a stop in the Tab
  // order.
  EXPECT_EQ(sortBox->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(sortBox->size(), QSize(0, 0));
}

TEST(DirPickerListCreation, WithoutAParentAPlainMessageSaysTheListCouldNotBeMade) {
  std::vector<std::string> shown;
  // Has to be queued before Create() is called: the message box blocks in its own event loop, and
  // the timer fires inside that loop.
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
    // Closing the box is what lets Create() return; left open, it would hang the test.
    box->accept();
  });
  CDirPickerList list;
  // The null parent is what makes creation fail. The caller learns of it twice, by the false
  // result and by the message box.
  EXPECT_FALSE(list.Create('C', PICKER_MODE_DRIVES, nullptr, QRect(0, 0, 10, 10), IDC_DESTINATION_PATH,
                           PICKER_ALL_KINDS, IDI_DRIVE, IDI_FOLDER, 0));
  EXPECT_EQ(shown, (std::vector<std::string>{"Couldn`t create directory selection box"}));
}

// One typed text and what OK must do with it. `madeInD` uses '/' between levels because it is
// joined to a host path, and it names parents as well as the deepest directory.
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
  // Visibility is what tells refusal from closing here, because QDialog::Rejected is 0 too, the
  // same value result() has while the dialog is still open.
  EXPECT_EQ(dlg.isVisible(), !GetParam().accepted);
  EXPECT_EQ(dlg.result(), GetParam().accepted ? QDialog::Accepted : 0);
  // The document gets the text just as typed, with its slashes and trailing backslash, even when
  // the path was refused.
  EXPECT_EQ(std::string(document->destinationPath), GetParam().text);
  EXPECT_EQ(document->destinationCancelled, 0);
  for (const std::string& made : GetParam().madeInD) EXPECT_TRUE(fs::is_directory(driveD / made)) << made;
  // The whole top level of D: is compared, so a directory made by mistake for a refused path would
  // show as an extra name.
  std::set<std::string> expectedTop = {"Alpha", "beta", "Delta", "gamma", ".hidden", "bad\x1bname", "back\\slash",
                                       "bytes\xff", "file.txt"};
  for (const std::string& made : GetParam().madeInD) {
    // Listing(driveD) is compared with top-level names alone: of "new" and "new/deeper" just "new"
    // is added, while the nested one was checked by the is_directory() loop above.
    if (made.find('/') == std::string::npos) expectedTop.insert(made);
  }
  EXPECT_EQ(Listing(driveD), expectedTop);
}

// One trailing backslash is accepted and two are refused. For Q:\new\deeper the message names
// Q:\new, the first level that could not be made, not the full path. The scanned drive is
// recognised in lower case as well.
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

struct HostPathRow {
  const char* name;
  std::string text;             // typed; "@" stands for the test's directory, "~" for its home
  std::string destination;      // what the document keeps, "@" as above
  std::vector<std::string> made;  // directories under the test's directory afterwards
};
void PrintTo(const HostPathRow& row, std::ostream* out) { *out << row.name; }

class HostPathTest : public DestinationDialogTest, public testing::WithParamInterface<HostPathRow> {};

TEST_P(HostPathTest, OkTakesAHostPathAndKeepsItAsTyped) {
  const auto expand = [this](std::string text) {
    std::string drive = "Z:" + dir.path().string();
    for (char& c : drive) c = c == '/' ? '\\' : c;
    const size_t at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, text.rfind("Z:", 0) == 0 ? drive.substr(2) : dir.path().string());
    return text;
  };
  CDestDirDlg& dlg = Open();
  Type(expand(GetParam().text));
  QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  EXPECT_TRUE(user.messages.empty()) << user.messages.front();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(EditText(dlg), expand(GetParam().text));
  EXPECT_EQ(std::string(document->destinationPath), expand(GetParam().destination));
  for (const std::string& made : GetParam().made) EXPECT_TRUE(fs::is_directory(dir / made)) << made;
}

INSTANTIATE_TEST_SUITE_P(
    Text, HostPathTest,
    testing::Values(HostPathRow{"Absolute", "@/rescued/photos", "Z:@\\rescued\\photos", {"rescued/photos"}},
                    HostPathRow{"TrailingSlash", "@/kept/new/", "Z:@\\kept\\new\\", {"kept/new"}},
                    // The drive with the longest directory that holds the path takes it.
                    HostPathRow{"OnAHostDrive", "@/d/Alpha/", "D:\\Alpha\\", {}},
                    HostPathRow{"Home", "~", "Z:@\\home", {"home"}},
                    HostPathRow{"UnderHome", "~/saved", "Z:@\\home\\saved", {"home/saved"}}),
    [](const testing::TestParamInfo<HostPathRow>& info) { return info.param.name; });

TEST_F(DestinationDialogTest, APickedPathIsWhatOkTakes) {
  CDestDirDlg& dlg = Open();
  ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
  ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), "Alpha"));
  ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), ".."));
  ASSERT_TRUE(ClickRow(dlg.directoryList(), "gamma"));
  QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(std::string(document->destinationPath), "D:\\gamma\\");
  EXPECT_TRUE(user.messages.empty());
}

// One way of leaving the dialog, held as a callable so that the same checks run after a button, a
// key or a close request.
struct CancelRow {
  const char* name;
  std::function<void(CDestDirDlg&)> cancel;
};
void PrintTo(const CancelRow& row, std::ostream* out) { *out << row.name; }

class CancelTest : public DestinationDialogTest, public testing::WithParamInterface<CancelRow> {};

TEST_P(CancelTest, SetsDestinationCancelledAndClosesWithoutAMessage) {
  CDestDirDlg& dlg = Open();
  // OK would create this directory, as the typed path tests show, so its absence at the end proves
  // that cancelling skips that step.
  Type("D:\\not made");
  GetParam().cancel(dlg);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // This flag is the firm sign of a cancel: result() is 0 for Rejected and was 0 before the dialog
  // closed, too.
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
                                // OK is the default button, so Return must act on the focused
                                // Cancel button and not fall through to OK.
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
  // The template's size where the screen has room for it.
  EXPECT_EQ(dlg.size(), dlg.units().ToPixels(QSize(276, 194)));
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON))->isDefault());
  EXPECT_LT(dlg.Control(IDOK_BUTTON)->geometry().right(), dlg.Control(IDCANCEL_BUTTON)->geometry().left());
  EXPECT_LT(dlg.keepFoldersBox()->geometry().bottom(), dlg.Control(IDOK_BUTTON)->geometry().top());
  EXPECT_FALSE(dlg.keepFoldersBox()->isChecked()) << "flat, as the old window wrote";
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
  // The edit box, the two lists, "Keep folders" and the two buttons.
  EXPECT_EQ(focusable, 6);
}

TEST_F(DestinationDialogTest, WorksByKeyboardAlone) {
  CDestDirDlg& dlg = Open();
  EXPECT_EQ(QApplication::focusWidget(), dlg.pathEdit());
  // The start path is chosen in the edit box, so that typing replaces it.
  EXPECT_TRUE(dlg.pathEdit()->hasSelectedText());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &dlg.driveList());
  // The dialog opened at home; Home (the key) goes to the first drive, the arrow keys
  // to the next one, each chosen at once.
  QTest::keyClick(&dlg.driveList(), Qt::Key_Home);
  EXPECT_EQ(EditText(dlg), "D:\\");
  QTest::keyClick(&dlg.driveList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "F:\\");
  QTest::keyClick(&dlg.driveList(), Qt::Key_Up);
  EXPECT_EQ(EditText(dlg), "D:\\");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &dlg.directoryList());
  // Arrows and Space choose; a letter goes to the name it starts; neither enters.
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Space);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\beta\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\Delta\\");
  // Space typed a search of its own: a new one starts after the typing pause.
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  QTest::keyClick(&dlg.directoryList(), Qt::Key_A);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\");
  EXPECT_EQ(dlg.directoryList().currentPath(), "D:\\");
  // Enter enters the chosen one; Down then starts at ".." and goes on to its subdirectories.
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), 0) << "Enter on a directory is not OK";
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\one\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\Two\\");
  // Backspace goes up, and back down again with Enter.
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Backspace);
  EXPECT_EQ(dlg.directoryList().currentPath(), "D:\\");
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Space);
  QTest::keyClick(&dlg.directoryList(), Qt::Key_Return);
  EXPECT_EQ(dlg.directoryList().currentPath(), "D:\\Alpha\\");
  for (int step = 0; step < 3; ++step) QTest::keyClick(&dlg.directoryList(), Qt::Key_Down);
  EXPECT_EQ(EditText(dlg), "D:\\Alpha\\Two\\");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dlg.keepFoldersBox());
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
  // Lets pending layout and paint events run, so that the picture shows the state after the
  // clicks.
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
  // Column flow is proved by position: item 39 must start further right than item 0, where a
  // single column would give both the same left edge.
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
    // Besides the image this leaves report.bin in the directory, the content that a recovered
    // "Report 2001.txt" is compared with.
    ASSERT_TRUE(MakeExplorerImage(dir.path().string(), &image));
    imagePath = image;
    driveD = dir / "d";
    fs::create_directories(driveD);
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{"C=" + image, "D=" + driveD.string()});
    ASSERT_TRUE(harness->started());
    harness->Scan('C');
    // Drops whatever was shown while starting and scanning, so that tests can compare the complete
    // list of messages.
    harness->messages.clear();
  }
  // The window goes before `dir` removes the image and the host directory it works on.
  void TearDown() override { harness.reset(); }

  // Runs answer on the destination dialog once the command has opened it.
  void WhenTheDialogOpens(std::function<void(CDestDirDlg&)> answer) {
    // Call this before the command is routed, once for each dialog expected: Route() blocks while
    // the dialog is open, and the zero timer fires in its event loop. The callable is captured by
    // value because it runs after this function has returned.
    QTimer::singleShot(0, [this, answer] {
      auto* dlg = qobject_cast<CDestDirDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) {
        ADD_FAILURE() << "no destination dialog";
        return;
      }
      ++dialogsOpened;
      EXPECT_EQ(harness->list().destinationDialog(), dlg);
      // A failed ASSERT inside `answer` just returns from the callable, perhaps before it pressed
      // a button; the check below then closes the dialog so that the command can end.
      answer(*dlg);
      // A test that left the dialog open would hang the command.
      if (dlg->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dlg->OnCancel();
      }
    });
  }

  // setText() replaces the whole text, so this can be called again on a dialog that refused the
  // first path.
  static void TypeAndOk(CDestDirDlg& dlg, const std::string& text) {
    dlg.pathEdit()->setText(QString::fromStdString(text));
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.Control(IDOK_BUTTON)), Qt::LeftButton);
  }

  // Rows are found by the record index stored in them, not by their position, as the two differ
  // once directories nest.
  void Select(const std::vector<int32_t>& records) {
    CDaoListView& list = harness->list();
    list.clearSelection();
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      const int32_t record = list.topLevelItem(row)->data(0, CDaoListView::kRecordRole).toInt();
      if (std::find(records.begin(), records.end(), record) != records.end()) list.topLevelItem(row)->setSelected(true);
    }
    // Fails when a record is not listed, and also when `records` is not in the order
    // SelectedRecords() gives. Being a fatal check in a helper, it ends this function but not the
    // calling test.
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
    // The FAT's place is worked out from the boot sector: bytes per sector at offset 11, reserved
    // sectors at 14, number of FATs at 16 and sectors per FAT at 22.
    const std::vector<uint8_t> boot = ReadFileRange(imagePath, 0, 512);
    const uint32_t bytesPerSector = le16(boot, 11);
    const uint32_t reserved = le16(boot, 14);
    const uint32_t fats = le8(boot, 16);
    const uint32_t sectorsPerFat = le16(boot, 22);
    for (uint32_t copy = 0; copy < fats; ++copy) {
      // A FAT12 entry takes 12 bits, so cluster n starts at byte n * 3 / 2, rounded down. With 1
      // reserved sector, 9 sectors per FAT and 512 bytes per sector, the second copy starts at 10
      // * 512 = 5120, and cluster 5 is at 5120 + 7 = 5127.
      const uint64_t entry = (reserved + copy * sectorsPerFat) * uint64_t{bytesPerSector} + cluster * 3 / 2;
      std::vector<uint8_t> pair = ReadFileRange(imagePath, entry, 2);
      uint16_t value = static_cast<uint16_t>(pair[0] | (pair[1] << 8));
      // Two entries share three bytes, so the neighbour's four bits in this pair must survive. An
      // odd cluster owns the upper 12 bits: 0x0001 becomes 0xFFF1. An even one owns the lower 12:
      // 0x3000 becomes 0x3FFF. The stored 0xFFF marks the end of a chain, which counts as in use.
      value = (cluster & 1) != 0 ? static_cast<uint16_t>((value & 0x000F) | 0xFFF0)
                                 : static_cast<uint16_t>((value & 0xF000) | 0x0FFF);
      pair = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
      WriteFileAt(imagePath, entry, pair);
    }
  }

  // Declared first and so destroyed last, after the harness that uses the files in it.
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
  // A repeating timer instead of WhenTheDialogOpens(), which would report a failure when no dialog
  // appears, and that is the expected case here. It covers both commands and keeps a dialog opened
  // by mistake from hanging the test.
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
  // No Scan() call follows, so the command runs with nothing listed; it has to answer as it does
  // for an empty selection.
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
  // The first timer was used up by the first command, so the second needs its own.
  WhenTheDialogOpens([](CDestDirDlg& dlg) {
    dlg.pathEdit()->setText("D:\\escaped");
    QTest::keyClick(dlg.pathEdit(), Qt::Key_Escape);
  });
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(dialogsOpened, 2);
  EXPECT_TRUE(harness->messages.empty());
  EXPECT_EQ(harness->document().destinationCancelled, 1);
  // D:\escaped was typed but not accepted, so nothing may have been created.
  EXPECT_TRUE(Listing(driveD).empty());
}

TEST_F(RecoverCommandWindowTest, SelectedFilesAreWrittenIntoThePickedDirectoryAndReportedInOrder) {
  fs::create_directories(driveD / "Saved" / "here");
  Select({1, 2});
  const uint64_t imageHash = FileHash(imagePath);
  WhenTheDialogOpens([](CDestDirDlg& dlg) {
    ASSERT_TRUE(ClickRow(dlg.driveList(), "D:"));
    ASSERT_TRUE(DoubleClickRow(dlg.directoryList(), "Saved"));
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
    // Removes the refusal that has just been checked, so that the comparison after the command
    // sees the final report alone.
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
  // The record number shown in the list is also the index into the current entries.
  const uint32_t cluster = (*harness->document().CurrentEntries())[3].startCluster;
  // Data clusters start at 2; FAT entries 0 and 1 are reserved and must not be overwritten.
  ASSERT_GE(cluster, 2u);
  // The cluster is taken after the scan had listed the file, so the command has to notice a change
  // that the scan results do not contain.
  AllocateInImage(cluster);
  Select({3});
  // The root of D: exists already, so no directory has to be made, and the empty listing at the
  // end shows that no partial file was left.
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
