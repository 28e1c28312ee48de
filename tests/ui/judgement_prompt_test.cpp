// The window's status-bar prompt for a row whose judgement has a reason: a deleted file
// that is "fair" because a newer deleted file claims one of its clusters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusTipEvent>

#include <string>

#include "fixtures/FatImageBuilder.h"
#include "format/DirectoryEntry.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/DeletedFileListView.h"
#include "ui/MainFrame.h"

namespace {

constexpr uint16_t kOlder = ((2024 - 1980) << 9) | (5 << 5) | 17;
constexpr uint16_t kNewer = ((2024 - 1980) << 9) | (5 << 5) | 18;

void WriteDeleted(FatImageBuilder& b, uint32_t slot, const char* name11, uint32_t cluster, uint32_t size,
                  uint16_t date) {
  FatImageBuilder::Slot entry =
      FatImageBuilder::ShortEntry(name11, FatImageBuilder::kAttrArchive, cluster, size, date);
  entry[0] = FatImageBuilder::kDeletedMark;
  ASSERT_TRUE(b.WriteSlot(b.Root(), slot, entry));
}

QTreeWidgetItem* RowNamed(CDaoListView& list, const QString& name) {
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    if (list.topLevelItem(row)->text(0) == name) return list.topLevelItem(row);
  }
  return nullptr;
}

TEST(JudgementPrompt, AFairRowSaysWhichClaimantItSharesAClusterWith) {
  TempDir dir;
  FatImageBuilder b(FatImageLayout::Floppy144());
  WriteDeleted(b, 0, "AOLD    TXT", 40, 1500, kOlder);
  WriteDeleted(b, 1, "ANEW    TXT", 40, 600, kNewer);
  const std::string image = (dir / "shared.img").string();
  ASSERT_TRUE(b.WriteTo(image));
  WindowHarness harness({"C=" + image});
  ASSERT_TRUE(harness.started());
  harness.Scan('C');
  ASSERT_TRUE(harness.messages.empty());

  QTreeWidgetItem* older = RowNamed(harness.list(), "#OLD.TXT");
  QTreeWidgetItem* newer = RowNamed(harness.list(), "#NEW.TXT");
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(older->text(2).toStdString(), "fair");
  EXPECT_EQ(newer->text(2).toStdString(), "good");
  const std::string expected = "Fair: cluster 40 is also claimed by #NEW.TXT, written later.";
  for (int column = 0; column < harness.list().columnCount(); ++column) {
    EXPECT_EQ(older->statusTip(column).toStdString(), expected) << column;
    EXPECT_TRUE(newer->statusTip(column).isEmpty()) << column;
  }
  // Resting on the row puts its prompt in the status bar's message pane.
  QStatusTipEvent tip(older->statusTip(0));
  QApplication::sendEvent(&harness.frame(), &tip);
  EXPECT_EQ(harness.frame().messagePane()->text().toStdString(), expected);

  harness.list().setCurrentItem(older);
  QDir().mkpath(SV_SCREENSHOT_DIR);
  EXPECT_TRUE(harness.frame().grab().save(QDir(SV_SCREENSHOT_DIR).filePath("judgement_prompt.png")));
}

}  // namespace
