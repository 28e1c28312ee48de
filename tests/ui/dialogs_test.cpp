// The dialogs and what the window shows of them: the scan progress dialog created,
// stepped, repainted and destroyed as the scan says; the splash painting during its wait;
// the About box; names from a volume as plain text; screenshots for the README.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "platform/InstalledDriveTable.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/ExplorerImage.h"
#include "tests/ui/support/PaintCounter.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/AboutDialog.h"
#include "ui/CommandIds.h"
#include "ui/DeletedFileListView.h"
#include "ui/DirectoryTreeView.h"
#include "ui/MainFrame.h"
#include "ui/PictureControl.h"
#include "ui/ResourceImages.h"
#include "ui/ScanProgressDialog.h"
#include "ui/SplashDialog.h"

namespace {

QString ScreenshotPath(const char* name) {
  QDir().mkpath(SV_SCREENSHOT_DIR);
  return QDir(SV_SCREENSHOT_DIR).filePath(name);
}

// A progress dialog that notes, at every step, how many times it had been painted.
class ObservedProgressDlg : public CScanProgressDlg {
 public:
  explicit ObservedProgressDlg(std::vector<int>& paintsAtStep, const char* screenshot)
      : m_counter(this), m_paintsAtStep(paintsAtStep), m_screenshot(screenshot) {}
  void StepIt() override {
    CScanProgressDlg::StepIt();
    m_paintsAtStep.push_back(m_counter.count());
    if (m_screenshot != nullptr && m_paintsAtStep.size() == 2) {
      EXPECT_TRUE(grab().save(ScreenshotPath(m_screenshot)));
    }
  }

 private:
  PaintCounter m_counter;
  std::vector<int>& m_paintsAtStep;
  const char* m_screenshot;
};

// A FAT16 volume whose root holds three directories, one of them deleted, with nested
// subdirectories below, each holding one deleted file.
FatImageBuilder ThreeDirectoryVolume() {
  FatImageBuilder image(FatImageLayout::Fat16(16384));
  const std::vector<uint8_t> data(700, 0x5A);
  for (const char* name : {"ONE", "TWO", "GONE"}) {
    auto top = image.MakeDirectory(image.Root(), name);
    auto inner = image.MakeDirectory(*top, "INNER");
    auto deeper = image.MakeDirectory(*inner, "DEEPER");
    auto file = image.AddFile(*deeper, "LOST.TXT", data);
    image.Delete(*deeper, file->slotIndex);
    if (std::string(name) == "GONE") image.DeleteTree(image.Root(), top->slotIndex);
  }
  return image;
}

TEST(ScanProgress, DialogIsSteppedOncePerRootDirectoryAndPaintedFromTheStart) {
  TempDir dir;
  const std::string path = (dir / "three.img").string();
  ASSERT_TRUE(ThreeDirectoryVolume().WriteTo(path));
  ASSERT_TRUE(SetUpDriveTable({"C=" + path}).errors.empty());
  std::vector<int> paintsAtStep;
  int created = 0;
  DocumentSetup setup;
  setup.progressFactory = [&]() -> std::unique_ptr<ScanProgress> {
    ++created;
    auto dialog = std::make_unique<ObservedProgressDlg>(paintsAtStep, "scan-progress.png");
    dialog->Create();
    return dialog;
  };
  {
    CDezUzerDoc document(setup);
    document.OnDriveCommand(ID_DRIVE_A + 2);
    EXPECT_EQ(document.CurrentFileSystem(), "FAT16");
  }
  ASSERT_EQ(created, 1);
  ASSERT_EQ(paintsAtStep.size(), 3u);
  // Painted when it came up; the steps of a quick scan come faster than its repaints.
  EXPECT_GT(paintsAtStep[0], 0);
  EXPECT_GE(paintsAtStep[2], paintsAtStep[0]);
  // The dialog is gone once the scan is over.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<CScanProgressDlg*>(widget), nullptr);
  }
  InstallDriveTable(DriveTable());
}

TEST(ScanProgress, RangeComesFromTheRootsDirectoryCountAndStepsWrapPastTheEnd) {
  CScanProgressDlg dialog;
  dialog.Create();
  dialog.SetRange(0, 3);
  dialog.SetStep(1);
  dialog.SetPos(0);
  dialog.SetStatusText("Searching deleted files...");
  std::vector<int> positions;
  for (int step = 0; step < 4; ++step) {
    dialog.StepIt();
    positions.push_back(dialog.position());
  }
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(dialog.progressBar()->maximum(), 3);
  auto* status = qobject_cast<QLineEdit*>(dialog.Control(IDC_PROGRESS_STATUS));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text().toStdString(), "Searching deleted files...");
  EXPECT_TRUE(status->isReadOnly());
  // A caption says what the box does; without a scan to stop there is no Cancel.
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowTitleHint));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Scanning - Salvexa Vantro");
  EXPECT_EQ(dialog.cancelButton(), nullptr);
  EXPECT_EQ(dialog.size(), dialog.units().ToPixels(QSize(242, 81)));
  // The percentage is on the bar; the status line starts at its text's start.
  EXPECT_TRUE(dialog.progressBar()->isTextVisible());
  EXPECT_EQ(dialog.progressBar()->text().toStdString(), "33%");
  EXPECT_EQ(status->cursorPosition(), 0);
  EXPECT_EQ(dialog.Control(IDC_PROGRESS_BAR)->geometry(), dialog.units().ToPixels(QRect(7, 35, 225, 14)));
  auto* icon = qobject_cast<CPictureControl*>(dialog.Control(IDC_PROGRESS_ICON));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->picture().size(), QSize(32, 32));
}

TEST(ScanProgress, AnEmptyLowWordRangeShowsAnEmptyBarNotABusyOne) {
  CScanProgressDlg dialog;
  dialog.SetRange(0, 0);  // 65,536 directories: the low 16 bits are 0
  dialog.SetPos(0);
  EXPECT_GT(dialog.progressBar()->maximum(), dialog.progressBar()->minimum());
  EXPECT_EQ(dialog.progressBar()->value(), 0);
}

TEST(ScanProgress, TheWindowsScanShowsTheDialogAndRemovesItAfterwards) {
  TempDir dir;
  const std::string path = (dir / "three.img").string();
  ASSERT_TRUE(ThreeDirectoryVolume().WriteTo(path));
  WindowHarness harness({"C=" + path});
  ASSERT_TRUE(harness.started());
  // Counts paints of any progress dialog while the scan runs on this thread.
  struct ProgressPaints : QObject {
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && qobject_cast<CScanProgressDlg*>(watched) != nullptr) ++paints;
      return false;
    }
  } filter;
  qApp->installEventFilter(&filter);
  harness.Scan('C');
  qApp->removeEventFilter(&filter);
  EXPECT_GE(filter.paints, 1);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<CScanProgressDlg*>(widget), nullptr);
  }
  EXPECT_EQ(harness.tree().rootItem()->childCount(), 3);
}

TEST(ScanProgress, RepaintsAtMostEvery50MillisecondsAndAfterAPauseAtOnce) {
  CScanProgressDlg dialog;
  dialog.Create();
  dialog.SetRange(0, 60000);
  dialog.SetStep(1);
  QElapsedTimer clock;
  clock.start();
  for (int step = 0; step < 20000; ++step) dialog.StepIt();
  const qint64 elapsed = clock.elapsed();
  EXPECT_LE(dialog.repaints(), elapsed / CScanProgressDlg::kRepaintIntervalMs + 1);
  // Every value reached the bar, painted or not.
  EXPECT_EQ(dialog.progressBar()->value(), 20000);
  // After a pause longer than the interval the next step is painted at once.
  const int before = dialog.repaints();
  QTest::qWait(CScanProgressDlg::kRepaintIntervalMs + 20);
  dialog.StepIt();
  EXPECT_EQ(dialog.repaints(), before + 1);
}

TEST(Splash, PicturePaintsDuringTheWaitAndIsGoneBeforeTheWindow) {
  CSplashDlg splash;
  PaintCounter paints(&splash);
  int readings = 0;
  bool visibleDuringWait = true;
  DocumentSetup setup;
  setup.splash = &splash;
  setup.pause = &CSplashDlg::PauseWhileShown;
  // Whole seconds that tick every fifth reading: the wait lasts a few pauses.
  int paintsBeforeExpose = -1;
  setup.clock = [&] {
    if (readings > 0) visibleDuringWait = visibleDuringWait && splash.isVisible();
    // As an expose would: the picture must be painted again before the wait ends.
    if (readings == 7) {
      paintsBeforeExpose = paints.count();
      splash.update();
    }
    return static_cast<std::time_t>(1000 + readings++ / 5);
  };
  CDezUzerDoc document(setup);
  EXPECT_GE(readings, 15);
  EXPECT_TRUE(visibleDuringWait);
  EXPECT_GT(paintsBeforeExpose, 0) << "not painted before the wait";
  EXPECT_GT(paints.count(), paintsBeforeExpose) << "the wait let no paint through";
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.isEnabled());
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(splash.size(), splash.units().ToPixels(QSize(120, 100)));
  const auto pictures = splash.findChildren<CPictureControl*>();
  ASSERT_EQ(pictures.size(), 1);
  EXPECT_EQ(pictures.front()->geometry(), QRect(0, 0, 240, 200));
  // Disabled, yet in colour: the grab shows the picture as drawn, not greyed.
  const QImage shot = splash.grab().toImage();
  EXPECT_EQ(shot.pixelColor(120, 100), ResourceImages::Bitmap(IDB_SPLASH).toImage().pixelColor(120, 100));
  EXPECT_EQ(shot.pixelColor(5, 195), ResourceImages::Bitmap(IDB_SPLASH).toImage().pixelColor(5, 195));
  EXPECT_TRUE(shot.save(ScreenshotPath("splash.png")));
}

TEST(AboutBox, ShowsIconVersionAndOkWithoutCaption) {
  CAboutDlg about;
  EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(about.isModal());
  EXPECT_EQ(about.size(), about.units().ToPixels(QSize(176, 104)));
  std::vector<std::string> texts;
  for (QLabel* label : about.findChildren<QLabel*>()) {
    texts.push_back(label->text().toStdString());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  const auto icons = about.findChildren<CPictureControl*>();
  ASSERT_EQ(icons.size(), 1);
  EXPECT_EQ(icons.front()->pos(), about.units().ToPixels(QRect(7, 7, 0, 0)).topLeft());
  EXPECT_EQ(icons.front()->picture().size(), QSize(32, 32));
  EXPECT_EQ(texts, std::vector<std::string>{"Salvexa Vantro Version 1.01"});
  auto* ok = qobject_cast<QPushButton*>(about.Control(IDOK_BUTTON));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text().toStdString(), "OK");
  EXPECT_TRUE(ok->isDefault());
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_TRUE(about.grab().save(ScreenshotPath("about-box.png")));
  QTest::keyClick(&about, Qt::Key_Return);
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());
}

// Rewrites the long-name slots in front of the short entry at slotIndex so that they
// spell name: a crafted volume may hold what no driver would write. The entry must have
// been made with a long name of the same UTF-16 length and the same first letter (a
// deleted entry's first character comes back from its long name).
testing::AssertionResult RenameLong(FatImageBuilder& image, FatImageBuilder::Directory dir, uint32_t slotIndex,
                                    std::string_view name) {
  const auto entry = image.ReadSlot(dir, slotIndex);
  if (!entry) return testing::AssertionFailure() << "no slot " << slotIndex;
  const std::string name11(reinterpret_cast<const char*>(entry->data()), 11);
  const std::vector<FatImageBuilder::Slot> longSlots =
      FatImageBuilder::LongNameSlots(name, FatImageBuilder::ShortNameChecksum(name11));
  if (longSlots.empty() || longSlots.size() > slotIndex) return testing::AssertionFailure() << "no room for " << name;
  for (size_t k = 0; k < longSlots.size(); ++k) {
    const auto index = static_cast<uint32_t>(slotIndex - longSlots.size() + k);
    const auto old = image.ReadSlot(dir, index);
    if (!old || (*old)[11] != FatImageBuilder::kAttrLongName) {
      return testing::AssertionFailure() << "slot " << index << " is no long-name slot: lengths differ";
    }
    if (!image.WriteSlot(dir, index, longSlots[k])) return testing::AssertionFailure() << "cannot write " << index;
  }
  return testing::AssertionSuccess();
}

// Names with markup, a terminal escape and a bidi override, and a "fair" file.
testing::AssertionResult MakeHostileNameVolume(const std::string& path) {
  FatImageBuilder image(FatImageLayout::Floppy144());
  const std::vector<uint8_t> data(1500, 0x41);
  const auto markup = image.AddFile(image.Root(), "xbxboldxxbx.txt", data);
  const auto controls = image.AddFile(image.Root(), "axx2jbxtxt.exe", data);
  const auto fair = image.AddFile(image.Root(), "FAIR.TXT", data);
  const auto folder = image.MakeDirectory(image.Root(), "xixfolderxxix");
  if (!markup || !controls || !fair || !folder) return testing::AssertionFailure() << "the builder refused";
  const auto inside = image.AddFile(*folder, "IN.TXT", data);
  if (!inside) return testing::AssertionFailure() << "the builder refused IN.TXT";
  for (testing::AssertionResult step :
       {RenameLong(image, image.Root(), markup->slotIndex, "x<b>old&lt;.txt"),
        RenameLong(image, image.Root(), controls->slotIndex, "A\x1b[2Jb\xe2\x80\xaetxt.exe"),
        RenameLong(image, image.Root(), folder->slotIndex, "<i>folder</i>")}) {
    if (!step) return step;
  }
  if (!image.Delete(image.Root(), markup->slotIndex) || !image.Delete(image.Root(), controls->slotIndex) ||
      !image.Delete(image.Root(), fair->slotIndex) || !image.Delete(*folder, inside->slotIndex)) {
    return testing::AssertionFailure() << "cannot delete";
  }
  // The second cluster of FAIR.TXT is taken again: its run is no longer all free.
  if (!image.SetFat(fair->clusters.at(1), image.endOfChain())) return testing::AssertionFailure() << "SetFat";
  if (!image.WriteTo(path)) return testing::AssertionFailure() << "cannot write " << path;
  return testing::AssertionSuccess();
}

TEST(PlainNames, NamesFromTheVolumeAreShownAsTextWithControlsEscaped) {
  TempDir dir;
  const std::string path = (dir / "hostile.img").string();
  ASSERT_TRUE(MakeHostileNameVolume(path));
  WindowHarness harness({"A=" + path});
  ASSERT_TRUE(harness.started());
  harness.Scan('A');
  CDaoListView& list = harness.list();
  std::vector<std::string> rows;
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    rows.push_back(list.topLevelItem(row)->text(0).toStdString() + "|" + list.topLevelItem(row)->text(2).toStdString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"x<b>old&lt;.txt|good", "A\\x1b[2Jb\\u202etxt.exe|good", "#AIR.TXT|fair",
                                            "<i>folder</i>|"}));
  // Tooltips are rich text in Qt when they look like it: they come escaped.
  const QString tooltip = list.topLevelItem(0)->toolTip(0);
  EXPECT_FALSE(tooltip.contains("<b>"));
  EXPECT_TRUE(tooltip.contains("x&lt;b&gt;old&amp;lt;.txt")) << tooltip.toStdString();
  ASSERT_EQ(harness.tree().rootItem()->childCount(), 1);
  const QTreeWidgetItem* folder = harness.tree().rootItem()->child(0);
  EXPECT_EQ(folder->text(0).toStdString(), "<i>folder</i>");
  EXPECT_FALSE(folder->toolTip(0).contains("<i>"));
}

TEST(Screenshots, MainWindowAfterAScan) {
  TempDir dir;
  std::string image;
  ASSERT_TRUE(MakeExplorerImage(dir.path().string(), &image));
  WindowHarness harness({"A=" + image});
  ASSERT_TRUE(harness.started());
  harness.Scan('A');
  CDaoTreeView& tree = harness.tree();
  tree.rootItem()->child(0)->setExpanded(true);
  tree.setCurrentItem(tree.rootItem()->child(0));
  harness.list().OnSelectAll();
  QApplication::processEvents();
  const QPixmap shot = harness.frame().grab();
  EXPECT_EQ(shot.size(), harness.frame().size());
  EXPECT_TRUE(shot.save(ScreenshotPath("main-window.png")));
}

}  // namespace
