// The scan's progress dialog while the search for lost directory clusters runs: the
// search's status text and a bar that moves with the free clusters read, then the walk's
// text and range, and no dialog left when the scan is over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "platform/InstalledDriveTable.h"
#include "tests/support/TempDir.h"
#include "ui/CommandIds.h"
#include "ui/ScanProgressDialog.h"
#include "document/DezUzerDoc.h"

namespace {

// What the dialog showed at each position: its status line, bar and the bar's name.
struct Shown {
  std::string status;
  int value;
  int maximum;
  std::string barName;
};

class WatchedProgressDlg : public CScanProgressDlg {
 public:
  explicit WatchedProgressDlg(std::vector<Shown>& shown) : m_shown(shown) {}
  void SetPos(int position) override {
    CScanProgressDlg::SetPos(position);
    Note();
  }
  void StepIt() override {
    CScanProgressDlg::StepIt();
    Note();
  }

 private:
  void Note() {
    const auto* status = qobject_cast<QLineEdit*>(Control(IDC_PROGRESS_STATUS));
    m_shown.push_back({status != nullptr ? status->text().toStdString() : std::string(), progressBar()->value(),
                       progressBar()->maximum(), progressBar()->accessibleName().toStdString()});
  }
  std::vector<Shown>& m_shown;
};

// Three root directories and a deleted file of many clusters on a 1.44 MB floppy.
std::string WriteVolume(const TempDir& dir) {
  FatImageBuilder image(FatImageLayout::Floppy144());
  for (const char* name : {"ONE", "TWO", "THREE"}) image.MakeDirectory(image.Root(), name);
  const auto file = image.AddFile(image.Root(), "BIG.DAT", SeededContent(1200 * 512, 9)).value();
  image.Delete(image.Root(), file.slotIndex);
  const std::string path = (dir / "floppy.img").string();
  EXPECT_TRUE(image.WriteTo(path));
  return path;
}

TEST(ScanProgressSearch, ShowsTheSearchMovingThenTheWalk) {
  TempDir dir;
  ASSERT_TRUE(SetUpDriveTable({"A=" + WriteVolume(dir)}).errors.empty());
  std::vector<Shown> shown;
  int created = 0;
  DocumentSetup setup;
  setup.progressFactory = [&]() -> std::unique_ptr<ScanProgress> {
    ++created;
    auto dialog = std::make_unique<WatchedProgressDlg>(shown);
    dialog->Create();
    return dialog;
  };
  {
    CDezUzerDoc document(setup);
    document.searchLostClusters = 1;
    document.OnDriveCommand(ID_DRIVE_A);
    EXPECT_TRUE(document.CurrentScanOpened());
  }
  EXPECT_EQ(created, 1);
  std::vector<int> searchValues;
  size_t walkFrom = shown.size();
  for (size_t k = 0; k < shown.size(); ++k) {
    if (shown[k].maximum != 100) {
      walkFrom = k;
      break;
    }
    EXPECT_EQ(shown[k].status, SCAN_STATUS_LOST_CLUSTERS);
    EXPECT_EQ(shown[k].barName, "Free clusters searched");
    searchValues.push_back(shown[k].value);
  }
  ASSERT_GE(searchValues.size(), 3u);
  EXPECT_EQ(searchValues.front(), 0);
  EXPECT_EQ(searchValues.back(), 100);
  for (size_t k = 1; k < searchValues.size(); ++k) EXPECT_GT(searchValues[k], searchValues[k - 1]);
  // The walk: its range and position 0 (set before its status text), then a step for
  // each of the three root directories under its own text.
  ASSERT_EQ(shown.size(), walkFrom + 4);
  EXPECT_EQ(shown[walkFrom].value, 0);
  EXPECT_EQ(shown[walkFrom].maximum, 3);
  for (size_t k = walkFrom + 1; k < shown.size(); ++k) {
    EXPECT_EQ(shown[k].status, "Searching deleted files...");
    EXPECT_EQ(shown[k].maximum, 3);
    EXPECT_EQ(shown[k].value, static_cast<int>(k - walkFrom));
    EXPECT_EQ(shown[k].barName, "Directories scanned");
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<CScanProgressDlg*>(widget), nullptr);
  }
  InstallDriveTable(DriveTable());
}

}  // namespace
