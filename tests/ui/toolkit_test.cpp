// The window's toolkit layer: command routing and enabling, the resources as data, dialog
// units, message boxes and the drawn images.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QMessageBox>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ui/AcceleratorTable.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"
#include "ui/EntryImageList.h"
#include "ui/MenuTemplate.h"
#include "ui/ModalMessageBox.h"
#include "ui/ResourceImages.h"
#include "ui/StringTable.h"

namespace {

// A link of the chain that handles a fixed set of commands and logs what it ran.
class FakeTarget : public CommandTarget {
 public:
  // The log is kept by reference and shared by the targets of a test, so one vector shows the
  // order in which different links ran. It has to outlive the target.
  FakeTarget(std::string name, std::set<uint32_t> handled, std::vector<std::string>& log)
      : m_name(std::move(name)), m_handled(std::move(handled)), m_log(log) {}
  bool HasCommandHandler(uint32_t id) const override { return m_handled.count(id) != 0; }
  // An entry is the target's name and the decimal command id, so the list running 32815 logs "list
  // 32815".
  void OnCommand(uint32_t id) override { m_log.push_back(m_name + " " + std::to_string(id)); }
  // Fills in the check mark for checkedCommand alone. For other ids the state stays as the router
  // passed it in, which keeps "no check mark" apart from "unchecked".
  void OnUpdateCommand(uint32_t id, CommandState& state) const override {
    if (id == checkedCommand) state.checked = checkedState;
  }
  uint32_t checkedCommand = 0;
  bool checkedState = false;

 private:
  std::string m_name;
  std::set<uint32_t> m_handled;
  std::vector<std::string>& m_log;
};

// The log is declared before the targets because they bind a reference to it while they are
// constructed. The constructor body runs after the members exist, so the chain can take their
// addresses there.
class CommandRouterTest : public testing::Test {
 protected:
  CommandRouterTest() {
    // The active view is passed as a function, not a pointer. A test can therefore assign to
    // active and see the change at the next query, without setting the chain again.
    router.SetChain([this] { return active; }, &document, &frame, &application);
  }
  std::vector<std::string> log;
  // The handled sets overlap between neighbouring links: ID_HELP_CONTENTS is in list and document,
  // ID_DRIVE_A in document and frame, ID_NEXT_PANE in frame and application. Without the overlaps
  // the routing order could not be observed.
  FakeTarget list{"list", {ID_SELECT_ALL, ID_RECOVER_SELECTED, ID_UNDELETE, ID_HELP_CONTENTS}, log};
  // Handles nothing, so making it active takes the list's commands out of the chain while the
  // other three links stay.
  FakeTarget tree{"tree", {}, log};
  FakeTarget document{"document", {ID_DRIVE_A, ID_HELP_CONTENTS, ID_FIND_LONG_NAMES}, log};
  FakeTarget frame{"frame", {ID_NEXT_PANE, ID_DRIVE_A}, log};
  FakeTarget application{"application", {ID_APP_ABOUT, ID_NEXT_PANE}, log};
  CommandTarget* active = &list;
  CommandRouter router;
};

TEST_F(CommandRouterTest, TheFirstLinkWithAHandlerTakesTheCommand) {
  EXPECT_TRUE(router.Route(ID_HELP_CONTENTS));  // the active view before the document
  EXPECT_TRUE(router.Route(ID_DRIVE_A));        // the document before the frame
  EXPECT_TRUE(router.Route(ID_NEXT_PANE));      // the frame before the application
  EXPECT_TRUE(router.Route(ID_APP_ABOUT));
  EXPECT_FALSE(router.Route(ID_EDIT_COPY));     // nobody
  // Four entries for five calls: the command without a handler leaves no trace in the log. A link
  // further down that also ran a command would show up here as an extra entry.
  EXPECT_EQ(log, (std::vector<std::string>{"list 32815", "document 1129", "frame 57680", "application 57664"}));
}

TEST_F(CommandRouterTest, ListCommandsAreDisabledWhileTheTreeIsActive) {
  QAction selectAll;
  QAction recover;
  QAction undelete;
  QAction copy;
  router.Bind(&selectAll, ID_SELECT_ALL);
  router.Bind(&recover, ID_RECOVER_SELECTED);
  router.Bind(&undelete, ID_UNDELETE);
  router.Bind(&copy, ID_EDIT_COPY);
  // The enabled state is worked out from the chain when UpdateActions runs, so it is called again
  // after each change of the active view.
  router.UpdateActions();
  EXPECT_TRUE(selectAll.isEnabled());
  EXPECT_TRUE(recover.isEnabled());
  EXPECT_TRUE(undelete.isEnabled());
  EXPECT_FALSE(copy.isEnabled());

  active = &tree;
  router.UpdateActions();
  EXPECT_FALSE(selectAll.isEnabled());
  EXPECT_FALSE(recover.isEnabled());
  EXPECT_FALSE(undelete.isEnabled());
  // Routing agrees with the disabled action: with the tree active no link handles the command, and
  // Route reports false.
  EXPECT_FALSE(router.Route(ID_SELECT_ALL));

  active = &list;
  router.UpdateActions();
  EXPECT_TRUE(undelete.isEnabled());
}

// QAction::trigger does nothing on a disabled action, so this also needs Bind to leave the action
// enabled before any UpdateActions call.
TEST_F(CommandRouterTest, TriggeringABoundActionRoutesItsCommand) {
  QAction about;
  router.Bind(&about, ID_APP_ABOUT);
  about.trigger();
  EXPECT_EQ(log, std::vector<std::string>{"application 57664"});
}

// The test never makes the action checkable itself. That has to come from UpdateActions once a
// handler has filled in the checked state.
TEST_F(CommandRouterTest, TheHandlerSetsTheCheckMark) {
  QAction longNames;
  router.Bind(&longNames, ID_FIND_LONG_NAMES);
  document.checkedCommand = ID_FIND_LONG_NAMES;
  document.checkedState = true;
  router.UpdateActions();
  EXPECT_TRUE(longNames.isCheckable());
  EXPECT_TRUE(longNames.isChecked());
  // False is a value of its own here, not a missing one: the mark is removed, and Query still
  // returns a filled optional holding false.
  document.checkedState = false;
  router.UpdateActions();
  EXPECT_FALSE(longNames.isChecked());
  EXPECT_EQ(router.Query(ID_FIND_LONG_NAMES).checked, std::optional<bool>(false));
  // An id without a handler can be queried too, and comes back as disabled.
  EXPECT_FALSE(router.Query(ID_EDIT_PASTE).enabled);
}

struct PromptRow {
  const char* name;
  uint32_t id;
  const char* prompt;
  const char* tooltip;
};

// GoogleTest finds this overload by argument type and prints the row's name in failure output
// instead of the bytes of the struct.
void PrintTo(const PromptRow& row, std::ostream* out) { *out << row.name; }

class StringTableTest : public testing::TestWithParam<PromptRow> {};

// The stored text holds the prompt, then a line feed, then the tooltip. Rows with an empty tooltip
// cover texts that have a prompt part only.
TEST_P(StringTableTest, SplitsPromptAndTooltipAtTheLineFeed) {
  const PromptRow& row = GetParam();
  const StringTable& strings = StringTable::Program();
  // Ends the test at once for a missing id, so the failure reads as an absent entry and not as two
  // wrong texts.
  ASSERT_TRUE(strings.Has(row.id));
  EXPECT_EQ(strings.Prompt(row.id).toStdString(), row.prompt);
  EXPECT_EQ(strings.Tooltip(row.id).toStdString(), row.tooltip);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StringTableTest,
    testing::Values(PromptRow{"Undelete", ID_UNDELETE, "Undelete selected items", "Undelete"},
                    PromptRow{"DriveA", ID_DRIVE_A, "Explore deleted files in Drive A:", "Drive A"},
                    PromptRow{"DriveC", ID_DRIVE_A + 2, "Explore deleted files in Drive C:", "Drive C"},
                    PromptRow{"DriveZ", ID_DRIVE_Z, "Explore deleted files in Drive Z:", "Drive Z"},
                    PromptRow{"HelpHasNoTooltip", ID_HELP_CONTENTS, "View help index", ""},
                    PromptRow{"Exit", ID_APP_EXIT, "Quit the application", "Exit"},
                    PromptRow{"IdlePrompt", IDS_IDLE_MESSAGE, "Ready", ""},
                    PromptRow{"Title", IDS_APP_TITLE, "Salvexa Vantro", ""},
                    PromptRow{"TemplateTitle", IDR_MAINFRAME, "Salvexa Vantro", ""},
                    PromptRow{"Columns", IDS_LIST_COLUMNS, "Name,Size,Recovery Chances,Start Cluster,Modified", ""}),
    [](const testing::TestParamInfo<PromptRow>& info) { return info.param.name; });

// Inside the raw literal \n is a JSON escape, which the parser turns into a line feed. The key "x"
// is no number and the value 5 is no string. Neither stops the valid entry 7 from loading, and
// Text returns that entry unsplit.
TEST(StringTableData, UnknownIdsAndMalformedEntriesGiveNothing) {
  const StringTable table = StringTable::FromJson(R"({"strings": {"7": "a\nb", "x": "no id", "8": 5}})");
  EXPECT_EQ(table.Text(7).toStdString(), "a\nb");
  EXPECT_FALSE(table.Has(8));
  EXPECT_TRUE(table.Text(9).isEmpty());
}

TEST(MenuResource, MainMenuHoldsThePopupsAndItemsInOrder) {
  const MenuTemplate menu = MenuTemplate::MainMenu();
  ASSERT_EQ(menu.popups().size(), 3u);
  std::vector<std::string> lines;
  for (const PopupTemplate& popup : menu.popups()) {
    lines.push_back(popup.text.toStdString());
    for (const MenuItemTemplate& item : popup.items) {
      lines.push_back(item.separator ? std::string("  -")
                                     : "  " + item.text.toStdString() + " " + std::to_string(item.command) +
                                           (item.checked ? " checked" : ""));
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"&File", "  &Open disk image... 57601", "  -", "  E&xit 57665", "  Find long filenames 32819 checked",
                                             "  Search lost directory clusters 32900",
                                             "&Recover", "  Select all 32816", "  &Recover selected items 32782",
                                             "&Help", "  Contents 32815", "  &About Salvexa Vantro... 57664"}));
}

struct AcceleratorRow {
  const char* name;
  const char* key;
  uint32_t command;
};

void PrintTo(const AcceleratorRow& row, std::ostream* out) { *out << row.name; }

class AcceleratorTest : public testing::TestWithParam<AcceleratorRow> {};

// Looks for the key among the command's keys instead of comparing the whole list, since a command
// can have two: ID_EDIT_COPY has Ctrl+C and Ctrl+Ins. PortableText makes the parsing of key names
// independent of the locale.
TEST_P(AcceleratorTest, KeySendsItsCommand) {
  const AcceleratorTable table = AcceleratorTable::MainAccelerators();
  const QList<QKeySequence> keys = table.KeysOf(GetParam().command);
  EXPECT_TRUE(keys.contains(QKeySequence(GetParam().key, QKeySequence::PortableText)))
      << GetParam().key << " does not send " << GetParam().command;
}

INSTANTIATE_TEST_SUITE_P(
    Table128, AcceleratorTest,
    testing::Values(AcceleratorRow{"F1", "F1", ID_HELP_CONTENTS}, AcceleratorRow{"F6", "F6", ID_NEXT_PANE},
                    AcceleratorRow{"ShiftF6", "Shift+F6", ID_PREV_PANE}, AcceleratorRow{"CtrlN", "Ctrl+N", ID_FILE_NEW},
                    AcceleratorRow{"CtrlO", "Ctrl+O", ID_FILE_OPEN}, AcceleratorRow{"CtrlS", "Ctrl+S", ID_FILE_SAVE},
                    AcceleratorRow{"CtrlC", "Ctrl+C", ID_EDIT_COPY}, AcceleratorRow{"CtrlIns", "Ctrl+Ins", ID_EDIT_COPY},
                    AcceleratorRow{"CtrlX", "Ctrl+X", ID_EDIT_CUT}, AcceleratorRow{"ShiftDel", "Shift+Del", ID_EDIT_CUT},
                    AcceleratorRow{"CtrlV", "Ctrl+V", ID_EDIT_PASTE},
                    AcceleratorRow{"ShiftIns", "Shift+Ins", ID_EDIT_PASTE},
                    AcceleratorRow{"CtrlZ", "Ctrl+Z", ID_EDIT_UNDO},
                    AcceleratorRow{"AltBackspace", "Alt+Backspace", ID_EDIT_UNDO}),
    [](const testing::TestParamInfo<AcceleratorRow>& info) { return info.param.name; });

// The rows above prove that each listed key is present, and the totals here rule out extra ones.
// Copy, cut, paste and undo have two keys each and six commands have one: 4 × 2 + 6 = 14.
TEST(AcceleratorData, TableHoldsFourteenKeysForTenCommands) {
  const AcceleratorTable table = AcceleratorTable::MainAccelerators();
  EXPECT_EQ(table.entries().size(), 14u);
  EXPECT_EQ(table.Commands().size(), 10u);
}

struct UnitRow {
  const char* name;
  int baseWidth;
  int baseHeight;
  QRect units;
  QRect pixels;
};

void PrintTo(const UnitRow& row, std::ostream* out) { *out << row.name; }

class DialogUnitsTest : public testing::TestWithParam<UnitRow> {};

// A horizontal unit is a quarter of the base width and a vertical unit an eighth of the base
// height, with halves rounded up.
TEST_P(DialogUnitsTest, ConvertsWithTheFontsBaseUnits) {
  const UnitRow& row = GetParam();
  EXPECT_EQ(DialogUnits(row.baseWidth, row.baseHeight).ToPixels(row.units), row.pixels);
}

// At 6 × 13, x = 7 gives 10.5 and so 11, and width 225 gives 337.5 and so 338. Sizes are converted
// by themselves: taking the right edge, 232 units or 348 pixels, minus 11 would give 337.
INSTANTIATE_TEST_SUITE_P(
    Conversions, DialogUnitsTest,
    testing::Values(UnitRow{"SplashAtSystemFont", 8, 16, QRect(0, 0, 120, 100), QRect(0, 0, 240, 200)},
                    UnitRow{"ProgressBarAtSansSerif", 6, 13, QRect(7, 35, 225, 14), QRect(11, 57, 338, 23)},
                    UnitRow{"RoundsHalvesUp", 6, 13, QRect(1, 1, 3, 5), QRect(2, 2, 5, 8)},
                    UnitRow{"Zero", 7, 15, QRect(0, 0, 0, 0), QRect(0, 0, 0, 0)}),
    [](const testing::TestParamInfo<UnitRow>& info) { return info.param.name; });

TEST(DialogResource, ProgressTemplateHoldsItsFourControls) {
  const auto dialog = DialogTemplate::Load(IDD_SCAN_PROGRESS);
  // Reading an empty optional is undefined, so the test stops here when the template fails to
  // load.
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->units(), QSize(242, 81));
  EXPECT_EQ(dialog->fontName().toStdString(), "MS Sans Serif");
  EXPECT_EQ(dialog->pointSize(), 8);
  EXPECT_FALSE(dialog->hasCaption());
  // Pairs of id and rectangle are compared as a vector, which fixes the order of the controls as
  // well as their places.
  std::vector<std::pair<int, QRect>> controls;
  for (const ControlTemplate& control : dialog->controls()) controls.emplace_back(control.id, control.units);
  EXPECT_EQ(controls, (std::vector<std::pair<int, QRect>>{{IDC_PROGRESS_STATUS, QRect(7, 13, 95, 16)},
                                                          {IDC_PROGRESS_BAR, QRect(7, 35, 225, 14)},
                                                          {IDC_PROGRESS_SECOND_LINE, QRect(7, 60, 222, 13)},
                                                          {IDC_PROGRESS_ICON, QRect(208, 7, 21, 20)}}));
  // An id without a template gives an empty optional.
  EXPECT_FALSE(DialogTemplate::Load(4242).has_value());
}

// The two templates ask for 6 and 8 points, yet their fonts must come out equally tall in pixels.
TEST(DialogResource, TheSystemFontHasOneSizeWhateverThePointSize) {
  const auto about = DialogTemplate::Load(IDD_ABOUTBOX);
  const auto splash = DialogTemplate::Load(IDD_SPLASH);
  ASSERT_TRUE(about.has_value() && splash.has_value());
  EXPECT_EQ(about->pointSize(), 6);
  EXPECT_EQ(splash->pointSize(), 8);
  EXPECT_EQ(about->Font().pixelSize(), splash->Font().pixelSize());
}

TEST(DialogResource, FontsMeasureLikeTheOldDialogFonts) {
  // The stand-in fonts give the old fonts' base units (System 8 × 16, MS Sans Serif 8 at
  // 6 × 13), so the splash picture fills its 120 × 100 unit dialog exactly.
  const auto splash = DialogTemplate::Load(IDD_SPLASH);
  const auto progress = DialogTemplate::Load(IDD_SCAN_PROGRESS);
  ASSERT_TRUE(splash.has_value() && progress.has_value());
  const DialogUnits system = DialogUnits::FromFont(splash->Font());
  EXPECT_EQ(std::make_pair(system.baseWidth(), system.baseHeight()), std::make_pair(8, 16));
  // 120 × 8 / 4 = 240 and 100 × 16 / 8 = 200, the size that the splash bitmap has to have in the
  // drawn image test.
  EXPECT_EQ(system.ToPixels(splash->units()), QSize(240, 200));
  const DialogUnits sansSerif = DialogUnits::FromFont(progress->Font());
  EXPECT_EQ(std::make_pair(sansSerif.baseWidth(), sansSerif.baseHeight()), std::make_pair(6, 13));
}

struct MessageRow {
  const char* name;
  std::string text;
  MessageIcon icon;
  std::string shown;
  QMessageBox::Icon boxIcon;
};

void PrintTo(const MessageRow& row, std::ostream* out) { *out << row.name; }

class MessageBoxTest : public testing::TestWithParam<MessageRow> {};

// The box is made and its properties are read, but the test does not show it, so no event loop is
// needed.
TEST_P(MessageBoxTest, ShowsPlainTextWithCaptionOkAndIcon) {
  const MessageRow& row = GetParam();
  const auto box = ModalMessageBox::Make(nullptr, row.text, row.icon);
  EXPECT_EQ(box->windowTitle().toStdString(), "Salvexa Vantro");
  // With Qt's default format, text that looks like markup could be rendered as rich text. Plain
  // text shows file names and messages literally.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text().toStdString(), row.shown);
  EXPECT_EQ(box->icon(), row.boxIcon);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  // Counts the real buttons as well, because standardButtons would not report a custom one.
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageBoxTest,
    testing::Values(
        MessageRow{"WarningKeepsLineFeeds", "Cannot read bootsector.\nCannot work with this drive.",
                   MessageIcon::kWarning, "Cannot read bootsector.\nCannot work with this drive.",
                   QMessageBox::Warning},
        MessageRow{"Information", "1 file(s) recovered", MessageIcon::kInformation, "1 file(s) recovered",
                   QMessageBox::Information},
        MessageRow{"MarkupStaysText", "<b>bold</b> &amp; <img src=x>", MessageIcon::kWarning,
                   "<b>bold</b> &amp; <img src=x>", QMessageBox::Warning},
        MessageRow{"ControlsAndBidiEscaped", "A\x1b[2Jb\xe2\x80\xae.txt\n\tZ:\\out", MessageIcon::kInformation,
                   "A\\x1b[2Jb\\u202e.txt\n\\x09Z:\\out", QMessageBox::Information}),
    [](const testing::TestParamInfo<MessageRow>& info) { return info.param.name; });

TEST(DrawnImages, BitmapsAndIconsHaveTheirSizes) {
  // Strips are one row of equal cells: 27 toolbar images of 40 pixels make 1080, and nine entry
  // images of 16 make 144.
  EXPECT_EQ(ResourceImages::Bitmap(IDB_TOOLBAR).size(), QSize(27 * 40, 15));
  EXPECT_EQ(ResourceImages::Bitmap(IDB_ENTRY_IMAGES).size(), QSize(9 * 16, 13));
  const QImage splash = ResourceImages::Bitmap(IDB_SPLASH).toImage();
  EXPECT_EQ(splash.size(), QSize(240, 200));
  EXPECT_FALSE(splash.hasAlphaChannel());
  for (uint32_t icon : {IDI_PROGRAM, IDI_DRIVE, IDI_FOLDER}) {
    EXPECT_FALSE(ResourceImages::Icon(icon).isNull()) << icon;
    EXPECT_TRUE(ResourceImages::Icon(icon).availableSizes().contains(QSize(32, 32))) << icon;
  }
  EXPECT_EQ(ResourceImages::ToolbarImage(26).size(), QSize(40, 15));
  // Converted to a format with an alpha channel, so that the corner pixel's transparency can be
  // read whatever format the pixmap had.
  const QImage drive = ResourceImages::ToolbarImage(3).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(drive.pixel(0, 0)), 0) << "the button face shows the toolbar through";
  // Valid indexes run from 0 to 26, and one past the end gives a null pixmap.
  EXPECT_TRUE(ResourceImages::ToolbarImage(27).isNull());
}

TEST(DrawnImages, ToolbarImagesDifferFromEachOther) {
  std::set<QByteArray> seen;
  for (int index = 0; index < 27; ++index) {
    const QImage image = ResourceImages::ToolbarImage(index).toImage();
    // The byte array copies the pixels, since the image is gone at the end of the pass. The set
    // drops duplicates, so 27 entries at the end mean that no two images are the same.
    seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(seen.size(), 27u);
}

TEST(DrawnImages, EntryImagesAreMaskedOnMagenta) {
  const EntryImageList images;
  ASSERT_EQ(images.Count(), 9);
  const QImage strip = ResourceImages::Bitmap(IDB_ENTRY_IMAGES).toImage();
  // Magenta is the key colour of the strip; the image list has to turn it into transparency.
  EXPECT_EQ(QColor(strip.pixel(0, 0)), QColor(255, 0, 255));
  for (int index = 0; index < 9; ++index) {
    const QImage image = images.Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(16, 13));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        // Transparent pixels are skipped whatever colour they carry, so the magenta check applies
        // to what can be seen.
        if (qAlpha(pixel) == 0) continue;
        ++opaque;
        EXPECT_NE(QColor(pixel).rgb(), QColor(255, 0, 255).rgb()) << "magenta left visible in image " << index;
      }
    }
    if (index == 8) {
      EXPECT_EQ(opaque, 0) << "image 8 is the empty one";
    } else {
      // More than 30 of the 16 × 13 = 208 pixels must be drawn, which catches an image that the
      // mask has wiped out.
      EXPECT_GT(opaque, 30) << "image " << index << " shows nearly nothing";
    }
  }
  EXPECT_TRUE(images.Image(9).isNull());
}

}  // namespace
