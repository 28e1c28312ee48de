// Stopping a scan from the window: the progress dialog's Cancel and Escape, and closing
// the main window while the scan runs. The views then show what was found until then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "fixtures/FatImageBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/DeletedFileListView.h"
#include "ui/DirectoryTreeView.h"
#include "ui/MainFrame.h"
#include "ui/ScanProgressDialog.h"
#include "ui/ScanWatch.h"

namespace {

// A deleted file in the root and twelve directories that each hold one.
std::string WriteVolume(const TempDir& dir) {
  FatImageBuilder image(FatImageLayout::Fat16(20480, 4));
  const auto root = image.Root();
  const auto file = image.AddFile(root, "ROOT.TXT", "in the root");
  image.Delete(root, file->slotIndex);
  for (int k = 0; k < 12; ++k) {
    const auto directory = image.MakeDirectory(root, "DIR" + std::to_string(k));
    const auto inner = image.AddFile(*directory, "LOST.TXT", "lost " + std::to_string(k));
    image.Delete(*directory, inner->slotIndex);
  }
  const std::string path = (dir / "twelve.img").string();
  EXPECT_TRUE(image.WriteTo(path));
  return path;
}

CScanProgressDlg* ShownProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<CScanProgressDlg*>(widget); dialog != nullptr && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

class ScanCancelTest : public testing::Test {
 protected:
  void SetUp() override {
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{"C=" + WriteVolume(dir)});
    ASSERT_TRUE(harness->started());
    // Events go through at every directory, so that the answer comes at a known point.
    harness->app().scanWatch()->SetEventInterval(0);
  }
  void TearDown() override {
    watcher.reset();
    harness.reset();
  }

  // Runs act on the progress dialog as soon as it is up: a timer looks each time the scan
  // lets events through.
  void WhenTheDialogShows(std::function<void(CScanProgressDlg&)> act) {
    watcher = std::make_unique<QTimer>();
    watcher->setInterval(0);
    QObject::connect(watcher.get(), &QTimer::timeout, [this, act] {
      CScanProgressDlg* dialog = ShownProgressDialog();
      if (dialog == nullptr) return;
      watcher->stop();
      ++dialogsSeen;
      act(*dialog);
    });
    watcher->start();
  }

  TempDir dir;
  std::unique_ptr<WindowHarness> harness;
  int dialogsSeen = 0;
  std::unique_ptr<QTimer> watcher;
};

TEST_F(ScanCancelTest, AFullScanShowsEveryDirectory) {
  harness->Scan('C');
  EXPECT_EQ(harness->tree().rootItem()->childCount(), 12);
  EXPECT_EQ(harness->frame().windowTitle().toStdString(), "Drive C - Salvexa Vantro");
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(), "Ready");
}

struct CancelWay {
  const char* name;
  std::function<void(CScanProgressDlg&)> cancel;
};

class ScanCancelWayTest : public ScanCancelTest, public testing::WithParamInterface<CancelWay> {};

TEST_P(ScanCancelWayTest, StopsTheScanAndTheViewsShowWhatWasFound) {
  WhenTheDialogShows([](CScanProgressDlg& dialog) {
    ASSERT_NE(dialog.cancelButton(), nullptr);
    EXPECT_FALSE(dialog.cancelButton()->accessibleName().isEmpty());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    GetParam().cancel(dialog);
  });
  QElapsedTimer clock;
  clock.start();
  harness->Scan('C');
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(dialogsSeen, 1);
  EXPECT_EQ(ShownProgressDialog(), nullptr);
  // The dialog came up after the root's walk: its file is there, no directory was walked.
  EXPECT_EQ(harness->tree().rootItem()->childCount(), 0);
  ASSERT_EQ(harness->list().topLevelItemCount(), 1);
  EXPECT_EQ(harness->list().topLevelItem(0)->text(0).toStdString(), "#OOT.TXT");
  EXPECT_EQ(harness->frame().windowTitle().toStdString(), "Drive C: scan cancelled - Salvexa Vantro");
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(),
            "Scan cancelled: the tree and the list show what was found until then.");
  EXPECT_TRUE(harness->messages.empty());
  // The next scan runs whole and says nothing of the last one.
  harness->Scan('C');
  EXPECT_EQ(harness->tree().rootItem()->childCount(), 12);
  EXPECT_EQ(harness->frame().windowTitle().toStdString(), "Drive C - Salvexa Vantro");
  EXPECT_EQ(harness->frame().messagePane()->text().toStdString(), "Ready");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScanCancelWayTest,
    testing::Values(CancelWay{"CancelButton",
                              [](CScanProgressDlg& dialog) { QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton); }},
                    CancelWay{"Escape", [](CScanProgressDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }}),
    [](const testing::TestParamInfo<CancelWay>& info) { return std::string(info.param.name); });

TEST_F(ScanCancelTest, ClosingTheWindowDuringAScanAsksThenStopsAndCloses) {
  int asked = 0;
  harness->frame().SetScanWatch(harness->app().scanWatch(), [&asked] {
    ++asked;
    return true;
  });
  WhenTheDialogShows([this](CScanProgressDlg&) { harness->frame().close(); });
  QElapsedTimer clock;
  clock.start();
  harness->Scan('C');
  EXPECT_EQ(asked, 1);
  // The close comes once the scan has stopped.
  EXPECT_TRUE(harness->frame().isVisible());
  QTest::qWait(20);
  EXPECT_FALSE(harness->frame().isVisible());
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(ScanCancelTest, AnsweringNoLetsTheScanFinish) {
  harness->frame().SetScanWatch(harness->app().scanWatch(), [] { return false; });
  WhenTheDialogShows([this](CScanProgressDlg&) { harness->frame().close(); });
  harness->Scan('C');
  EXPECT_EQ(harness->tree().rootItem()->childCount(), 12);
  QTest::qWait(20);
  EXPECT_TRUE(harness->frame().isVisible());
}

}  // namespace
