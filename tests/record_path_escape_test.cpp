// Record paths escape a name's own separators, so that no crafted name gives the path of
// another record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/RecordPaths.h"

namespace {

// Checks the escaping at two levels: the table feeds single names to RecordPathComponent, and the
// last test runs RecordPaths over a whole array. Together they show that an unescaped slash in a
// path comes only from joining a directory to its child.
struct ComponentCase {
  const char* name;
  const char* given;
  const char* component;
};

std::ostream& operator<<(std::ostream& out, const ComponentCase& c) { return out << c.name; }

class RecordPathComponentTable : public testing::TestWithParam<ComponentCase> {};

TEST_P(RecordPathComponentTable, EscapesSlashAndBackslashOnly) {
  EXPECT_EQ(RecordPathComponent(GetParam().given), GetParam().component);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordPathComponentTable,
    testing::Values(ComponentCase{"Plain", "Report 2001.doc", "Report 2001.doc"},
                    ComponentCase{"Slash", "DOCS/secret.txt", "DOCS\\/secret.txt"},
                    ComponentCase{"Backslash", "a\\b", "a\\\\b"},
                    // An escaped slash in a name cannot be written by another name either.
                    ComponentCase{"BackslashBeforeSlash", "a\\/b", "a\\\\\\/b"},
                    ComponentCase{"Lost first character", "#EADME.TXT", "#EADME.TXT"},
                    ComponentCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ComponentCase>& info) {
      // GoogleTest does not accept spaces in test names, so "Lost first character" becomes
      // "Lostfirstcharacter".
      std::string name;
      for (const char c : std::string(info.param.name)) {
        if (c != ' ') name += c;
      }
      return name;
    });

// Fields other than name, depth and kind stay zero.
DeletedEntry Record(const char* name, int32_t depth, int32_t kind) {
  DeletedEntry record{};
  SetEntryName(record, name);
  record.depth = depth;
  record.kind = kind;
  return record;
}

TEST(RecordPathEscape, CraftedRootNameAndTheRealFileGetDifferentPaths) {
  CDeletedEntryArray entries;
  // The order matters, because a record belongs to the nearest directory above it that is one
  // level shallower: secret.txt at depth 2 falls under DOCS. The crafted name at depth 1 keeps its
  // slash as an escaped one, and back\slash is escaped in its child's path too.
  for (const DeletedEntry& record :
       {Record("drive", 0, ENTRY_PLACEHOLDER), Record("DOCS", 1, ENTRY_DIRECTORY),
        Record("secret.txt", 2, ENTRY_DELETED_FILE), Record("DOCS/secret.txt", 1, ENTRY_DELETED_FILE),
        Record("back\\slash", 1, ENTRY_DELETED_DIR), Record("inner.txt", 2, ENTRY_DELETED_FILE)}) {
    ASSERT_TRUE(entries.InsertAt(entries.GetSize(), record));
  }
  const std::vector<std::string> paths = RecordPaths(entries);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "DOCS", "DOCS/secret.txt", "DOCS\\/secret.txt", "back\\\\slash",
                                             "back\\\\slash/inner.txt"}));
}

}  // namespace
