// Recovery from the window as people run it: the progress dialog with files, bytes and
// the current file; Cancel after the first file; the counts in the status bar; "Keep
// folders"; the entries' modification times on the files written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DestinationDialog.h"
#include "ui/MainFrame.h"
#include "ui/RecoveryProgressDialog.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFileSizes[] = {3000, 5000, 7000};

// Three deleted photos in the root, and a directory PICS holding one more.
std::string WriteVolume(const TempDir& dir) {
  FatImageBuilder image(FatImageLayout::Floppy144());
  const auto root = image.Root();
  std::vector<uint32_t> deleted;
  uint32_t seed = 1;
  for (const uint32_t size : kFileSizes) {
    const auto file = image.AddFile(root, "Photo " + std::to_string(seed) + ".jpg", SeededContent(size, seed));
    deleted.push_back(file->slotIndex);
    ++seed;
  }
  const auto pics = image.MakeDirectory(root, "PICS");
  const auto inner = image.AddFile(*pics, "Inner photo.jpg", SeededContent(1500, 9));
  image.Delete(*pics, inner->slotIndex);
  for (const uint32_t slot : deleted) image.Delete(root, slot);
  const std::string path = (dir / "card.img").string();
  EXPECT_TRUE(image.WriteTo(path));
  return path;
}

// The time the fixture builder writes into every entry (2024-05-17 12:34:56), as local time.
std::time_t EntryTime() {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 12;
  local.tm_min = 34;
  local.tm_sec = 56;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::time_t ModifiedTime(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

RecoveryProgressDialog* ShownRecoveryProgress() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<RecoveryProgressDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

class RecoveryProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    driveD = dir / "d";
    fs::create_directories(driveD);
    image = WriteVolume(dir);
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{"C=" + image, "D=" + driveD.string()});
    ASSERT_TRUE(harness->started());
    harness->Scan('C');
    harness->messages.clear();
  }
  void TearDown() override {
    watcher.reset();
    harness.reset();
  }

  // Answers the destination dialog once the command opens it.
  void Destination(const std::string& text, bool keepFolders) {
    QTimer::singleShot(0, [text, keepFolders] {
      auto* dialog = qobject_cast<CDestDirDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->pathEdit()->setText(QString::fromStdString(text));
      dialog->keepFoldersBox()->setChecked(keepFolders);
      QTest::mouseClick(qobject_cast<QPushButton*>(dialog->Control(IDOK_BUTTON)), Qt::LeftButton);
    });
  }

  // Looks at the progress dialog every time the run lets events through.
  void WatchProgress(std::function<void(RecoveryProgressDialog&)> look) {
    watcher = std::make_unique<QTimer>();
    watcher->setInterval(0);
    QObject::connect(watcher.get(), &QTimer::timeout, [look] {
      if (RecoveryProgressDialog* dialog = ShownRecoveryProgress()) look(*dialog);
    });
    watcher->start();
  }

  void SelectAll() {
    harness->list().clearSelection();
    harness->list().OnSelectAll();
  }

  TempDir dir;
  fs::path driveD;
  std::string image;
  std::unique_ptr<WindowHarness> harness;
  std::unique_ptr<QTimer> watcher;
};

TEST_F(RecoveryProgressTest, ShowsFilesBytesAndTheCurrentFileThenTheCountsInTheStatusBar) {
  SelectAll();  // three files and PICS
  std::set<std::string> seen;
  WatchProgress([&seen](RecoveryProgressDialog& dialog) {
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(dialog.cancelButton()->accessibleName().isEmpty());
    seen.insert(dialog.filesLabel()->text().toStdString() + " | " + dialog.currentLabel()->text().toStdString());
  });
  Destination("D:\\saved", false);
  const uint64_t imageHash = FileHash(image);
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(ShownRecoveryProgress(), nullptr);
  EXPECT_TRUE(seen.count("0 of 3 files, 0 bytes of 14.65 kB | Recovering: Photo 1.jpg")) << testing::PrintToString(seen);
  EXPECT_TRUE(seen.count("2 of 3 files, 7.81 kB of 14.65 kB | Recovering: Photo 3.jpg")) << testing::PrintToString(seen);
  for (int k = 1; k <= 3; ++k) {
    const fs::path written = driveD / "saved" / ("Photo " + std::to_string(k) + ".jpg");
    EXPECT_EQ(ReadFileBytes(written), SeededContent(kFileSizes[k - 1], static_cast<uint32_t>(k)));
    // The entry's time, not the time of the copy.
    EXPECT_EQ(ModifiedTime(written), EntryTime());
  }
  EXPECT_EQ(FileHash(image), imageHash);
  // The report's boxes keep their texts; the counts go to the status bar.
  EXPECT_EQ(harness->messages.front().text, "File(s) were recovered to:\nD:\\saved");
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(),
            "Last recovery: 3 recovered, 1 skipped, 0 failed.");
}

TEST_F(RecoveryProgressTest, CancelFinishesTheFileBeingCopiedAndBeginsNoOther) {
  SelectAll();
  WatchProgress([](RecoveryProgressDialog& dialog) {
    // Once the first file is done, Cancel.
    if (dialog.filesLabel()->text().startsWith("1 of") && dialog.cancelButton()->isEnabled()) {
      QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    }
  });
  Destination("D:\\part", false);
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_EQ(Listing(driveD / "part"), std::set<std::string>{"Photo 1.jpg"});
  EXPECT_EQ(ReadFileBytes(driveD / "part" / "Photo 1.jpg"), SeededContent(kFileSizes[0], 1));
  ASSERT_FALSE(harness->messages.empty());
  EXPECT_EQ(harness->messages.back().text,
            "The recovery was cancelled. 1 file(s) were recovered whole to:\nD:\\part\n3 selected item(s) were not "
            "attempted; no file was left half-written.");
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(),
            "Last recovery: 1 recovered, 3 skipped, 0 failed (cancelled).");
}

TEST_F(RecoveryProgressTest, KeepFoldersPutsTheFilesUnderTheirDirectories) {
  const int pics = harness->list().topLevelItem(3)->data(0, CDaoListView::kRecordRole).toInt();
  harness->list().ShowDirectory(pics);
  SelectAll();
  Destination("D:\\tree", true);
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  const fs::path written = driveD / "tree" / "PICS" / "Inner photo.jpg";
  EXPECT_EQ(ReadFileBytes(written), SeededContent(1500, 9));
  EXPECT_EQ(ModifiedTime(written), EntryTime());
  EXPECT_EQ(Listing(driveD / "tree"), std::set<std::string>{"PICS"});
}

TEST_F(RecoveryProgressTest, KeepFoldersDoesNotFollowALinkInTheDestination) {
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  fs::create_directories(driveD / "tree");
  fs::create_directory_symlink(outside, driveD / "tree" / "PICS");
  const int pics = harness->list().topLevelItem(3)->data(0, CDaoListView::kRecordRole).toInt();
  harness->list().ShowDirectory(pics);
  SelectAll();
  Destination("D:\\tree", true);
  ASSERT_TRUE(harness->app().router()->Route(ID_UNDELETE));
  EXPECT_TRUE(Listing(outside).empty());
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(),
            "Last recovery: 0 recovered, 0 skipped, 1 failed.");
}

}  // namespace
