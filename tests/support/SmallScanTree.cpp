#include "tests/support/SmallScanTree.h"

#include <algorithm>
#include <vector>

#include "fixtures/FatImageBuilder.h"

namespace {

struct NodeRow {
  const char* name;
  int32_t kind;
  int32_t depth;
  uint32_t firstChild;
  uint32_t childCount;
  bool empty;
  const char* shortName11;  // the raw entry, for deleted entries
};

// Children are contiguous, as the scan lays them out: node 0 is the drive, 1-4 the root's
// entries, then their entries; 12 is the lost-cluster folder. In pre-order the records are
// 1 Documents, 2 report draft.txt, 3 Sub, 4 the long name, 5 orphan.txt ("Empty" is left
// out), 6 Old Stuff, 7 jumped.txt, 8 next to it.txt, 9 broken, 10 the odd name, 11 LOST.003,
// 12 found again.bin, 13 second.bin and 14 "last D".
const NodeRow kRows[] = {
    {"", ENTRY_DIRECTORY, 0, 1, 4, false, nullptr},
    {"Documents", ENTRY_DIRECTORY, 1, 5, 2, false, nullptr},
    {"Empty", ENTRY_DIRECTORY, 1, 7, 1, true, nullptr},
    {"Old Stuff", ENTRY_DELETED_DIR, 1, 8, 3, false, "\xE5" "LDSTU~1   "},
    {"a/b\\c\x1b name.txt", ENTRY_DELETED_FILE, 1, 0, 0, false, "\xE5" "_BC_N~1TXT"},
    {"report draft.txt", ENTRY_DELETED_FILE, 2, 0, 0, false, "\xE5" "EPORT~1TXT"},
    {"Sub", ENTRY_DIRECTORY, 2, 11, 1, false, nullptr},
    {"orphan.txt", ENTRY_DELETED_FILE, 2, 0, 0, false, "\xE5" "RPHAN  TXT"},
    {"jumped.txt", ENTRY_DELETED_FILE, 3, 0, 0, false, "\xE5" "UMPED  TXT"},
    {"next to it.txt", ENTRY_DELETED_FILE, 3, 0, 0, false, "\xE5" "EXTTO~1TXT"},
    {"broken", ENTRY_FAILED, 2, 0, 0, false, "\xE5" "ROKEN     "},
    {"a long name that takes a good part of the column and more besides.dat", ENTRY_DELETED_FILE, 3, 0, 0, false,
     "\xE5" "LONGN~1DAT"},
    {"LOST.003", ENTRY_DELETED_DIR, 1, 13, 2, false, nullptr},
    {"found again.bin", ENTRY_DELETED_FILE, 2, 0, 0, false, "\xE5" "OUNDAG~1BIN"},
    {"second.bin", ENTRY_DELETED_FILE, 2, 0, 0, false, "\xE5" "ECOND  BIN"},
};

}  // namespace

ScanTree MakeSmallScanTree() {
  std::vector<ScanTree::Node> nodes;
  RecordNames names;
  uint32_t cluster = 3;
  for (const NodeRow& row : kRows) {
    ScanTree::Node node;
    ScanTree::Found& found = node.record;
    found.name = names.Add(row.name);
    found.kind = row.kind;
    found.depth = row.depth;
    found.isEmpty = row.empty ? 1 : 0;
    found.holdsDeleted = row.empty ? 0 : 1;
    found.attributes = row.kind == ENTRY_DELETED_FILE ? 0x20 : 0x10;
    found.startCluster = cluster++;
    found.startSector = 100 + found.startCluster * 4;
    found.fileSize = row.kind == ENTRY_DELETED_FILE ? 1000 * found.startCluster + 7 : 0;
    found.condition = static_cast<uint8_t>(found.startCluster % 2);
    found.inDeletedDir = row.depth > 1 ? 1 : 0;
    if (row.shortName11 != nullptr) {
      // Dates differ by record, so that a record written with another's entry shows.
      const auto date = static_cast<uint16_t>(FatImageBuilder::kDefaultDate + found.startCluster);
      const FatImageBuilder::Slot raw =
          FatImageBuilder::ShortEntry(row.shortName11, found.attributes, found.startCluster, found.fileSize, date);
      std::copy(raw.begin(), raw.end(), found.rawEntry.begin());
      found.hasRawEntry = true;
    }
    node.firstChild = row.firstChild;
    node.childCount = row.childCount;
    nodes.push_back(node);
  }
  DeletedEntry drive = MakeTemplateRecord();
  drive.depth = 0;
  SetEntryName(drive, "C:");
  DeletedEntry lastDirectory = MakeTemplateRecord();
  lastDirectory.depth = DEPTH_LAST_DIRECTORY;
  SetEntryName(lastDirectory, "last D");
  ScanTreeNodes tree;
  tree.AddBlock(std::move(nodes), std::move(names));
  return ScanTree(std::move(tree), {12}, drive, MakeTemplateRecord(), lastDirectory, true);
}
