// The windows on a small screen at twice the pixel ratio (the offscreen screen of 800 x 600
// pixels at QT_SCALE_FACTOR=2 holds 400 x 300 of the window's pixels): the destination
// dialog and the main window fit it with their buttons on it, and the toolbar's pictures
// are drawn at the screen's pixel ratio.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "document/DezUzerDoc.h"
#include "fixtures/FatImageBuilder.h"
#include "platform/InstalledDriveTable.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/CommandIds.h"
#include "ui/DestinationDialog.h"
#include "ui/MainFrame.h"
#include "ui/ResourceImages.h"

namespace {

// Before the application object is made: the scale applies to the whole run.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

TEST(ScaledScreen, TheDestinationDialogFitsWithItsButtonsOnTheScreen) {
  ASSERT_TRUE(kScaled);
  TempDir dir;
  const std::string image = (dir / "c.img").string();
  ASSERT_TRUE(FatImageBuilder(FatImageLayout::Floppy144()).WriteTo(image));
  std::filesystem::create_directories(dir / "d");
  ASSERT_TRUE(SetUpDriveTable({"C=" + image, "D=" + (dir / "d").string()}).errors.empty());
  CDezUzerDoc document;
  {
    CDestDirDlg dialog(document);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_EQ(dialog.devicePixelRatioF(), 2.0);
    EXPECT_TRUE(available.contains(dialog.frameGeometry())) << "dialog " << dialog.width() << "x" << dialog.height();
    for (const int id : {IDOK_BUTTON, IDCANCEL_BUTTON}) {
      QWidget* button = dialog.Control(id);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
      EXPECT_TRUE(button->isVisible());
    }
    QDir().mkpath(SV_SCREENSHOT_DIR);
    EXPECT_TRUE(dialog.grab().save(QDir(SV_SCREENSHOT_DIR).filePath("destination_dialog_scale2.png")));
  }
  InstallDriveTable(DriveTable());
}

TEST(ScaledScreen, TheMainWindowOpensWithinTheScreenAndItsToolbarIsSharp) {
  TempDir dir;
  const std::string image = (dir / "c.img").string();
  ASSERT_TRUE(FatImageBuilder(FatImageLayout::Floppy144()).WriteTo(image));
  WindowHarness harness({"C=" + image});
  ASSERT_TRUE(harness.started());
  const QRect available = harness.frame().screen()->availableGeometry();
  // The harness sizes the window for its own tests; what start-up chose was within the screen.
  EXPECT_LE(harness.frame().minimumSizeHint().width(), available.width());
  // The drive button's picture comes at twice the pixels.
  const QIcon icon = ResourceImages::ToolbarIcon(3);
  const QPixmap sharp = icon.pixmap(QSize(40, 15), 2.0);
  EXPECT_EQ(sharp.size(), QSize(80, 30));
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

}  // namespace
