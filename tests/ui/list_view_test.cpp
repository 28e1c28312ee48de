// The deleted-file list as people search it: sorting by a header click, the "Modified"
// column, sizes in kilobytes with the bytes in the tooltip, widths the user dragged, the
// filter box, "Select all" on what the filter shows and type-ahead on the shown name.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/WindowHarness.h"
#include "ui/DeletedFileListView.h"
#include "ui/ListPane.h"
#include "ui/MainFrame.h"

namespace {

constexpr uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

struct PhotoFile {
  const char* name;
  uint32_t size;
  uint16_t date;
};

// The card's root, in the order the files stand on disk: deleted photos and notes of
// different sizes and dates, a live directory DCIM holding one deleted photo, and a
// deleted directory.
constexpr PhotoFile kFiles[] = {
    {"Img_0003.JPG", 5000, DosDate(2024, 5, 10)},
    {"img_0001.jpg", 300, DosDate(2023, 1, 2)},
    {"notes.txt", 2048, DosDate(2022, 7, 30)},
    {"Beta.JPG", 1025, DosDate(2024, 1, 15)},
};

testing::AssertionResult MakeCardImage(const std::string& path) {
  FatImageBuilder image(FatImageLayout::Floppy144());
  const FatImageBuilder::Directory root = image.Root();
  std::vector<uint32_t> deletedSlots;
  uint32_t seed = 1;
  for (const PhotoFile& file : kFiles) {
    const auto added = image.AddFile(root, file.name, SeededContent(file.size, seed++));
    if (!added) return testing::AssertionFailure() << "cannot add " << file.name;
    std::optional<FatImageBuilder::Slot> slot = image.ReadSlot(root, added->slotIndex);
    if (!slot) return testing::AssertionFailure() << "cannot read the entry of " << file.name;
    (*slot)[24] = static_cast<uint8_t>(file.date & 0xFF);
    (*slot)[25] = static_cast<uint8_t>(file.date >> 8);
    if (!image.WriteSlot(root, added->slotIndex, *slot)) return testing::AssertionFailure() << "cannot date it";
    deletedSlots.push_back(added->slotIndex);
  }
  const auto dcim = image.MakeDirectory(root, "DCIM");
  const auto old = image.MakeDirectory(root, "OLD");
  if (!dcim || !old || !image.AddFile(*old, "KEPT.TXT", "kept")) return testing::AssertionFailure() << "cannot make the directories";
  const auto inner = image.AddFile(*dcim, "IMG_0100.JPG", SeededContent(700, 9));
  if (!inner || !image.Delete(*dcim, inner->slotIndex)) return testing::AssertionFailure() << "cannot add DCIM's photo";
  for (const uint32_t slot : deletedSlots) {
    if (!image.Delete(root, slot)) return testing::AssertionFailure() << "cannot delete slot " << slot;
  }
  if (!image.DeleteTree(root, old->slotIndex)) return testing::AssertionFailure() << "cannot delete OLD";
  if (!image.WriteTo(path)) return testing::AssertionFailure() << "cannot write " << path;
  return testing::AssertionSuccess();
}

std::vector<std::string> ShownNames(const CDaoListView& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = list.topLevelItem(row);
    if (!item->isHidden()) names.push_back(item->text(0).toStdString());
  }
  return names;
}

QTreeWidgetItem* RowNamed(CDaoListView& list, const std::string& name) {
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    if (list.topLevelItem(row)->text(0).toStdString() == name) return list.topLevelItem(row);
  }
  return nullptr;
}

void ClickHeader(CDaoListView& list, int column) {
  QHeaderView* header = list.header();
  const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
}

class CardListTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string image = (dir / "card.img").string();
    ASSERT_TRUE(MakeCardImage(image));
    harness = std::make_unique<WindowHarness>(std::vector<std::string>{"C=" + image});
    ASSERT_TRUE(harness->started());
    harness->Scan('C');
    ASSERT_TRUE(harness->messages.empty());
  }
  void TearDown() override { harness.reset(); }

  CDaoListView& list() { return harness->list(); }
  QLineEdit* filter() { return harness->frame().findChild<ListPane*>()->filterEdit(); }

  TempDir dir;
  std::unique_ptr<WindowHarness> harness;
};

TEST_F(CardListTest, ShowsTheScansOrderUntilAHeaderIsClicked) {
  EXPECT_EQ(list().sortedColumn(), CDaoListView::kScanOrder);
  EXPECT_FALSE(list().header()->isSortIndicatorShown());
  EXPECT_EQ(ShownNames(list()),
            (std::vector<std::string>{"Img_0003.JPG", "img_0001.jpg", "notes.txt", "Beta.JPG", "DCIM", "#LD"}));
}

TEST_F(CardListTest, ShowsModifiedTimesAndSizesInKilobytesWithTheBytesInTheTooltip) {
  const QTreeWidgetItem* photo = RowNamed(list(), "Img_0003.JPG");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(list().headerItem()->text(CDaoListView::kModifiedColumn).toStdString(), "Modified");
  EXPECT_EQ(photo->text(CDaoListView::kModifiedColumn).toStdString(), "2024-05-10 12:34");
  EXPECT_EQ(photo->text(CDaoListView::kSizeColumn).toStdString(), "5 KB");
  EXPECT_EQ(photo->toolTip(CDaoListView::kSizeColumn).toStdString(), "5,000 bytes");
  // Whole kilobytes rounded up: a file of 1,025 bytes takes 2 KB.
  EXPECT_EQ(RowNamed(list(), "Beta.JPG")->text(CDaoListView::kSizeColumn).toStdString(), "2 KB");
  EXPECT_EQ(RowNamed(list(), "notes.txt")->text(CDaoListView::kSizeColumn).toStdString(), "2 KB");
  // A directory shows its name only.
  EXPECT_TRUE(RowNamed(list(), "DCIM")->text(CDaoListView::kModifiedColumn).isEmpty());
  // The time's column is wide enough for its digits.
  EXPECT_GE(list().columnWidth(CDaoListView::kModifiedColumn),
            QFontMetrics(list().font()).horizontalAdvance("0000-00-00 00:00"));
}

struct SortCase {
  const char* rowName;
  int column;
  int clicks;
  std::vector<std::string> expected;
};

class CardSortTest : public CardListTest, public testing::WithParamInterface<SortCase> {};

TEST_P(CardSortTest, AHeaderClickSortsWithDirectoriesFirst) {
  for (int click = 0; click < GetParam().clicks; ++click) ClickHeader(list(), GetParam().column);
  EXPECT_EQ(ShownNames(list()), GetParam().expected);
  EXPECT_EQ(list().sortedColumn(), GetParam().column);
  EXPECT_TRUE(list().header()->isSortIndicatorShown());
  // However the rows stand, the recover command's refill finds the directory by the
  // lowest record of its rows.
  EXPECT_EQ(list().FirstRowRecord(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CardSortTest,
    testing::Values(
        SortCase{"NameAscending", CDaoListView::kNameColumn, 1,
                 {"#LD", "DCIM", "Beta.JPG", "img_0001.jpg", "Img_0003.JPG", "notes.txt"}},
        SortCase{"NameDescending", CDaoListView::kNameColumn, 2,
                 {"DCIM", "#LD", "notes.txt", "Img_0003.JPG", "img_0001.jpg", "Beta.JPG"}},
        SortCase{"SizeAscending", CDaoListView::kSizeColumn, 1,
                 {"DCIM", "#LD", "img_0001.jpg", "Beta.JPG", "notes.txt", "Img_0003.JPG"}},
        SortCase{"SizeDescending", CDaoListView::kSizeColumn, 2,
                 {"DCIM", "#LD", "Img_0003.JPG", "notes.txt", "Beta.JPG", "img_0001.jpg"}},
        SortCase{"ModifiedAscending", CDaoListView::kModifiedColumn, 1,
                 {"DCIM", "#LD", "notes.txt", "img_0001.jpg", "Beta.JPG", "Img_0003.JPG"}},
        SortCase{"ModifiedDescending", CDaoListView::kModifiedColumn, 2,
                 {"DCIM", "#LD", "Img_0003.JPG", "Beta.JPG", "img_0001.jpg", "notes.txt"}},
        SortCase{"StartClusterDescending", CDaoListView::kClusterColumn, 2,
                 {"DCIM", "#LD", "Beta.JPG", "notes.txt", "img_0001.jpg", "Img_0003.JPG"}},
        // Equal keys ("good" for all) keep the scan's order in either direction.
        SortCase{"ChancesThreeClicks", CDaoListView::kChancesColumn, 3,
                 {"DCIM", "#LD", "Img_0003.JPG", "img_0001.jpg", "notes.txt", "Beta.JPG"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.rowName); });

TEST_F(CardListTest, TheSortAndADraggedWidthStayAcrossFolderChanges) {
  ClickHeader(list(), CDaoListView::kSizeColumn);
  list().header()->resizeSection(CDaoListView::kClusterColumn, 150);
  list().header()->resizeSection(CDaoListView::kNameColumn, 260);
  const int dcim = RowNamed(list(), "DCIM")->data(0, CDaoListView::kRecordRole).toInt();
  list().ShowDirectory(dcim);
  EXPECT_EQ(ShownNames(list()), std::vector<std::string>{"#MG_0100.JPG"});
  list().ShowDirectory(0);
  EXPECT_EQ(list().columnWidth(CDaoListView::kClusterColumn), 150);
  EXPECT_EQ(list().columnWidth(CDaoListView::kNameColumn), 260);
  EXPECT_EQ(list().sortedColumn(), CDaoListView::kSizeColumn);
  EXPECT_EQ(ShownNames(list()).back(), "Img_0003.JPG");
  // A width the fill sets itself is not taken for one the user chose.
  EXPECT_EQ(list().columnWidth(CDaoListView::kSizeColumn), 70);
}

struct FilterCase {
  const char* rowName;
  const char* text;
  std::vector<std::string> expected;
};

class CardFilterTest : public CardListTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(CardFilterTest, TheFilterBoxNarrowsTheRows) {
  QTest::keyClicks(filter(), GetParam().text);
  EXPECT_EQ(ShownNames(list()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CardFilterTest,
    testing::Values(FilterCase{"Empty", "", {"Img_0003.JPG", "img_0001.jpg", "notes.txt", "Beta.JPG", "DCIM", "#LD"}},
                    FilterCase{"SubstringAnyCase", "img", {"Img_0003.JPG", "img_0001.jpg"}},
                    FilterCase{"WildcardAnyCase", "*.jpg", {"Img_0003.JPG", "img_0001.jpg", "Beta.JPG"}},
                    FilterCase{"WildcardIsTheWholeName", "*.jp", {}},
                    FilterCase{"QuestionMark", "img_000?.jpg", {"Img_0003.JPG", "img_0001.jpg"}},
                    FilterCase{"NothingMatches", "zzz", {}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.rowName); });

TEST_F(CardListTest, SelectAllSelectsWhatTheFilterShowsAndTheFilterStaysForTheNextFolder) {
  list().OnSelectAll();
  EXPECT_EQ(list().SelectedRecords().size(), 6U);
  QTest::keyClicks(filter(), "*.JPG");
  // The rows the filter hides are not recovered; they are chosen again once shown.
  EXPECT_EQ(list().SelectedRecords().size(), 3U);
  filter()->clear();
  EXPECT_EQ(list().SelectedRecords().size(), 6U);
  filter()->setText("*.JPG");
  list().clearSelection();
  list().OnSelectAll();
  std::vector<std::string> selected;
  for (const int32_t record : list().SelectedRecords()) {
    for (int row = 0; row < list().topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = list().topLevelItem(row);
      if (item->data(0, CDaoListView::kRecordRole).toInt() == record) selected.push_back(item->text(0).toStdString());
    }
  }
  EXPECT_EQ(selected, (std::vector<std::string>{"Img_0003.JPG", "img_0001.jpg", "Beta.JPG"}));
  EXPECT_EQ(list().shownRowCount(), 3);
  list().ShowDirectory(0);
  EXPECT_EQ(list().shownRowCount(), 3);
  // Escape in the box gives every row back.
  filter()->setFocus();
  QTest::keyClick(filter(), Qt::Key_Escape);
  EXPECT_TRUE(filter()->text().isEmpty());
  EXPECT_EQ(list().shownRowCount(), 6);
}

TEST_F(CardListTest, TypeAheadFindsTheShownNameWhicheverCellHasTheFocus) {
  list().setFocus();
  QTreeWidgetItem* first = list().topLevelItem(0);
  list().setCurrentItem(first, CDaoListView::kChancesColumn);
  QTest::keyClicks(&list(), "not");
  ASSERT_NE(list().currentItem(), nullptr);
  EXPECT_EQ(list().currentItem()->text(0).toStdString(), "notes.txt");
  // Rows hidden by the filter are passed over.
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  QTest::keyClicks(filter(), "*.jpg");
  list().setFocus();
  list().setCurrentItem(RowNamed(list(), "Img_0003.JPG"));
  QTest::keyClicks(&list(), "B");
  EXPECT_EQ(list().currentItem()->text(0).toStdString(), "Beta.JPG");
}

TEST_F(CardListTest, TheFilterBoxIsReachedByItsMnemonicAndDownGoesToTheRows) {
  QApplication::setActiveWindow(&harness->frame());
  list().setFocus();
  ASSERT_TRUE(list().hasFocus());
  // Through the window, as the desktop delivers keys: the path that looks up mnemonics.
  QTest::keyClick(harness->frame().windowHandle(), Qt::Key_I, Qt::AltModifier);
  EXPECT_TRUE(filter()->hasFocus());
  EXPECT_FALSE(filter()->accessibleName().isEmpty());
  QTest::keyClick(filter(), Qt::Key_Down);
  EXPECT_TRUE(list().hasFocus());
}

}  // namespace
