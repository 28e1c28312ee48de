// The destination checks of the recover command: refusals, and directories created one
// level at a time.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/InstalledDriveTable.h"
#include "document/DestinationCheck.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct DestinationCase {
  const char* name;
  std::string text;
  bool accepted;
  std::string message;               // shown with the warning icon when refused
  std::vector<std::string> created;  // directories below D: that must exist afterwards
};

class Destination : public testing::TestWithParam<DestinationCase> {};

TEST_P(Destination, IsCheckedAsTheDialogsOkDoes) {
  const DestinationCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "existing");
  DriveTableResult table = DriveTable::FromArguments({"D=" + dir.path().string()});
  ASSERT_TRUE(table.errors.empty());
  InstallDriveTable(table.table);
  RecordingUser user;
  DocumentSetup setup;
  setup.user = &user;
  CDezUzerDoc document(setup);  // the scanned drive is C:

  const auto before = std::distance(fs::recursive_directory_iterator(dir.path()), {});
  EXPECT_EQ(AcceptDestination(document, c.text), c.accepted);
  if (c.accepted) {
    EXPECT_TRUE(user.messages.empty());
  } else {
    const std::vector<ShownMessage> expected = {{c.message, MessageIcon::kWarning}};
    EXPECT_EQ(user.messages, expected);
  }
  if (c.text.size() < DESTINATION_PATH_SIZE) {
    EXPECT_EQ(std::string(document.destinationPath), c.text);
  }
  for (const std::string& made : c.created) EXPECT_TRUE(fs::is_directory(dir / made)) << made;
  const auto after = std::distance(fs::recursive_directory_iterator(dir.path()), {});
  EXPECT_EQ(after - before, static_cast<long>(c.created.size()));
}

const std::string kLong(400, 'x');
const std::string kTooLongName(300, 'n');  // longer than a file name may be

INSTANTIATE_TEST_SUITE_P(
    Texts, Destination,
    testing::Values(
        DestinationCase{"Empty", "", false, "Please select a path.", {}},
        DestinationCase{"OneCharacter", "D", false, "Please select a path.", {}},
        DestinationCase{"NetworkPath", "\\\\server\\share", false, "Please select a path.", {}},
        DestinationCase{"ScannedDriveAnyCase", "c:\\save", false,
                        "You cannot save the files to the drive where they were located.", {}},
        DestinationCase{"BareDrive", "D:", true, "", {}},
        DestinationCase{"DriveRoot", "D:\\", true, "", {}},
        DestinationCase{"Existing", "D:\\existing\\", true, "", {}},
        DestinationCase{"TwoLevelsMade", "D:\\new\\deeper", true, "", {"new", "new/deeper"}},
        DestinationCase{"ForwardSlashes", "D:/new/deeper", true, "", {"new", "new/deeper"}},
        DestinationCase{"BelowAnExistingOne", "D:\\existing\\sub", true, "", {"existing/sub"}},
        DestinationCase{"TwoSeparatorsAtTheEnd", "D:\\x\\\\", false, "Invalid Path.", {}},
        DestinationCase{"NoSeparatorAfterTheColon", "D:name", false, "Invalid Path.", {}},
        DestinationCase{"LongerThanTheBuffer", "D:\\" + kLong, false, "Invalid Path.", {}},
        // ".." is followed by the kernel after links, so a text cannot say where it leads.
        DestinationCase{"ParentStep", "D:\\existing\\..\\other", false, "Invalid Path.", {}},
        DestinationCase{"ParentStepAtTheEnd", "D:/new/..", false, "Invalid Path.", {}},
        // The second level cannot be made: the first one made is removed again.
        DestinationCase{"CreationFailsHalfWay", "D:\\half\\" + kTooLongName, false,
                        "Could not create directory\nD:\\half\\" + kTooLongName, {}},
        DestinationCase{"LetterWithoutADrive", "Q:\\nothing\\here", false, "Could not create directory\nQ:\\nothing",
                        {}}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.name); });

}  // namespace
